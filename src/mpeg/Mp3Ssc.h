#pragma once
#include <cstdint>
#include <string>

namespace repetora::mpeg {

// Status codes of the stream decoder. The top two bits give the class:
// 00 success, 01 information (a frame was produced), 10 warning (no frame),
// 11 error.
using Mp3Ssc = std::uint32_t;

inline constexpr Mp3Ssc SSC_OK = 0x00000000;
inline constexpr Mp3Ssc SSC_E_WRONGPARAM = 0xC0000001;
inline constexpr Mp3Ssc SSC_E_OUTOFMEMORY = 0xC0000002;
inline constexpr Mp3Ssc SSC_E_INVALIDHANDLE = 0xC0000003;
inline constexpr Mp3Ssc SSC_E_IO_GENERIC = 0x80010001;
inline constexpr Mp3Ssc SSC_E_IO_OPENFAILED = 0x80010002;
inline constexpr Mp3Ssc SSC_E_IO_CLOSEFAILED = 0x80010003;
inline constexpr Mp3Ssc SSC_E_IO_READFAILED = 0x80010004;
inline constexpr Mp3Ssc SSC_I_MPGA_CRCERROR = 0x41010001;
inline constexpr Mp3Ssc SSC_I_MPGA_NOMAINDATA = 0x41010002;
inline constexpr Mp3Ssc SSC_E_MPGA_GENERIC = 0xC1010001;
inline constexpr Mp3Ssc SSC_E_MPGA_WRONGLAYER = 0xC1010002;
inline constexpr Mp3Ssc SSC_E_MPGA_BUFFERTOOSMALL = 0xC1010003;
inline constexpr Mp3Ssc SSC_W_MPGA_SYNCSEARCHED = 0x81010001;
inline constexpr Mp3Ssc SSC_W_MPGA_SYNCLOST = 0x81010002;
inline constexpr Mp3Ssc SSC_W_MPGA_SYNCNEEDDATA = 0x81010003;
inline constexpr Mp3Ssc SSC_W_MPGA_SYNCEOF = 0x81010004;

inline constexpr bool SscIsSuccess(Mp3Ssc s) { return (s >> 30) == 0; }
inline constexpr bool SscIsInfo(Mp3Ssc s) { return (s >> 30) == 1; }
inline constexpr bool SscIsWarning(Mp3Ssc s) { return (s >> 30) == 2; }
inline constexpr bool SscIsError(Mp3Ssc s) { return (s >> 30) == 3; }

// The fixed message of a code, "(Mp3Ssc) ..."; unknown codes are described
// as "(Mp3Ssc) unknown SSC (0x%.8x)".
std::string Mp3SscMessage(Mp3Ssc code);

}  // namespace repetora::mpeg
