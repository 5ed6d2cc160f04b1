// The one error channel of pryne: a line on standard error and a false result.
#pragma once

namespace pryne {

// printf-style; always returns false so that callers can write `return fail(...)`.
[[gnu::format(printf, 1, 2)]] bool fail(const char* format, ...);

} // namespace pryne
