// Numbers of the database tree: every number is an IEEE-754 double.
//
// formatNumber writes a double the way JavaScript's Number#toString does
// (shortest text that reads back to the same double: 10 -> "10",
// 0.1 -> "0.1", 1e21 -> "1e+21", 1e-7 -> "1e-7"), so text seen by people and
// keys made from numbers agree with the JavaScript clients.
//
// sdkDoubleHex is the 16-hex-digit form used inside node hashes. It follows
// the SDK's own log/pow construction, not the raw bits, because the SDK
// computes it that way and transaction hashes must match the SDK's: the two
// differ for the double just below a power of two, for subnormals and for a
// few extreme exponents (3.9999999999999996 gives "4010000000000000", while
// its bits are 400fffffffffffff).
//
// Callers: Node (JSON output), NodeHash, the client. Non-finite input is not
// part of the tree; formatNumber gives "NaN"/"Infinity" for it all the same.
#pragma once

#include <string>

namespace cloud {

std::string formatNumber(double value);

std::string sdkDoubleHex(double value);

}  // namespace cloud
