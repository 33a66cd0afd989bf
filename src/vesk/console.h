#pragma once

namespace vesk {

/// Makes stdout and stderr pass bytes through unchanged. On Windows the C
/// runtime would otherwise turn each "\n" into "\r\n", so a saved context
/// would not come back byte for byte; elsewhere there is nothing to do.
void use_binary_output();

}  // namespace vesk
