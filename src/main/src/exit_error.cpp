/*
 * Ends the process with status 1 through the runtime's quick exit, reporting the caller's file,
 * line and function.
 */
#include "pellnor/exit_error.h"

#include "tessavarine/error_handling.h"

namespace pellnor {

void exit_error(std::source_location where) {
    tessavarine::error_handling::quick_exit(where.file_name(), static_cast<int>(where.line()), where.function_name(),
                                            1);
}

} // namespace pellnor
