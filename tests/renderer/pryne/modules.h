// Hand-written SPIR-V modules of the respecialization tests, as assembly text
// with fixed numeric ids.
#pragma once

#include <string>

namespace pryne::test {

// Ids 1 to 9: %1 main, %2 void, %3 void(), %4 uint, %5 bool, %6 int,
// %7 float, %8 pointer to Output float, %9 the Output variable.
inline const std::string prologue = R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %1 "main" %9
OpExecutionMode %1 OriginUpperLeft
OpDecorate %9 Location 0
%2 = OpTypeVoid
%3 = OpTypeFunction %2
%4 = OpTypeInt 32 0
%5 = OpTypeBool
%6 = OpTypeInt 32 1
%7 = OpTypeFloat 32
%8 = OpTypePointer Output %7
%9 = OpVariable %8 Output
)";

// The function header of main with its entry block %10.
inline const std::string mainBegin = R"(
%1 = OpFunction %2 None %3
%10 = OpLabel
)";

inline const std::string mainEnd = R"(
OpReturn
OpFunctionEnd
)";

} // namespace pryne::test
