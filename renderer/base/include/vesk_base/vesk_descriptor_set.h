#pragma once
// The shape every fixed descriptor set of the renderer shares: a builder with
// one range per binding, the set created from it when a device is given, and
// the descriptor index of each binding (kept by the derived record, named after
// the program's variable). Without a device only the description exists, which
// is how pipeline layouts are described.

#include "sorvo/render_builders.h"

namespace Vesk {

class DescriptorSetRecord : public sorvo::RenderDescriptorSetBase {
public:
    const sorvo::RenderDescriptorSetDesc& description() const { return builder.getDescriptorSetDesc(); }
};

} // namespace Vesk
