/*
 * Holds what a pipeline layout needs on Metal: a copy of the push-constant ranges and the number
 * of descriptor sets. Binding places each set's argument buffer at the buffer index equal to its
 * set number.
 */
#include "metal_descriptors.h"
#include "metal_device.h"
#include "metal_pipelines.h"

namespace sorvo {

MetalPipelineLayout::MetalPipelineLayout(MetalDevice*, const RenderPipelineLayoutDesc& desc)
    : pushConstantRanges(desc.pushConstantRanges, desc.pushConstantRanges + desc.pushConstantRangesCount),
      setLayoutCount(desc.descriptorSetDescsCount) {}

void MetalPipelineLayout::bindDescriptorSets(MTL::CommandEncoder* encoder, MetalDescriptorSet* const* sets,
                                             uint32_t setCount, bool isCompute, uint32_t startIndex,
                                             std::unordered_set<MetalDescriptorSet*>& residentSets,
                                             bool residencySetInUse) const {
    // The loop stops at the smaller of setLayoutCount and setCount; for example, with startIndex
    // 1, four layout sets and setCount 3, sets 1 and 2 are bound. Null entries are skipped and set
    // no buffer.
    for (uint32_t i = startIndex; i < setLayoutCount && i < setCount; i++) {
        MetalDescriptorSet* set = sets[i];
        if (set == nullptr) {
            continue;
        }
        if (!residencySetInUse) {
            // Collected so each set's resources can be made resident; because it is a set, binding
            // the same descriptor set twice adds it only once.
            residentSets.insert(set);
        }
        if (isCompute) {
            static_cast<MTL::ComputeCommandEncoder*>(encoder)->setBuffer(set->argumentBuffer, set->argumentOffset, i);
        } else {
            auto* render = static_cast<MTL::RenderCommandEncoder*>(encoder);
            render->setFragmentBuffer(set->argumentBuffer, set->argumentOffset, i);
            render->setVertexBuffer(set->argumentBuffer, set->argumentOffset, i);
        }
    }
}

} // namespace sorvo
