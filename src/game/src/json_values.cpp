/*
 * Reads an int from a JSON boolean, integer or float, leaving out untouched and returning false
 * for other types or for floats outside the int32 range.
 */
#include "pellnor/json_values.h"

#include <cmath>
#include <cstdint>

namespace pellnor {

bool int_from_json(const nlohmann::json& value, int& out) {
    if (value.is_boolean()) {
        out = value.get<bool>() ? 1 : 0;
    } else if (value.is_number_integer()) {
        out = static_cast<int>(value.get<int64_t>());
    } else if (value.is_number_float()) {
        double number = std::trunc(value.get<double>());
        // Written negated so that NaN, which fails every comparison, is refused as well.
        if (!(number >= INT32_MIN && number <= INT32_MAX)) {
            return false;
        }
        out = static_cast<int>(number);
    } else {
        return false;
    }
    return true;
}

} // namespace pellnor
