#pragma once

namespace ovhl7 {

// Colours of on-screen log lines: blue for arrival headers and "Processed",
// black for raw data, red for result texts and dropped connections, magenta
// for "Not Processed", "Critical Error", incomplete messages and fatal stops.
enum class LogColour
{
    Black,
    Blue,
    Red,
    Magenta
};

} // namespace ovhl7
