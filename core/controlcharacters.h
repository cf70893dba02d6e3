#pragma once

// The protocol's control characters, by their codes. Defined here once; the
// framing settings, the engine, the simulated unit, benches and tests all use
// these.

namespace ControlCharacter {

constexpr char STX = '\x02'; // start of a frame
constexpr char ETX = '\x03'; // end of the command text
constexpr char EOT = '\x04'; // end of transmission
constexpr char ENQ = '\x05'; // enquiry
constexpr char ACK = '\x06'; // positive acknowledgement
constexpr char DLE = '\x10'; // data link escape
constexpr char NAK = '\x15'; // negative acknowledgement: repeat
constexpr char CAN = '\x18'; // cancel
constexpr char US = '\x1F';  // separates the lines of write data in a command text
constexpr char CR = '\r';
constexpr char LF = '\n';

} // namespace ControlCharacter
