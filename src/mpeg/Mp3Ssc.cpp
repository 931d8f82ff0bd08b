/*
 * Turns a decoder status code into a readable message. Each listed code maps to a fixed string,
 * and any other value is formatted with its hexadecimal value.
 */
#include "mpeg/Mp3Ssc.h"

#include <cstdio>

namespace repetora::mpeg {

std::string Mp3SscMessage(Mp3Ssc code) {
  switch (code) {
    case SSC_OK: return "(Mp3Ssc) success: no error";
    case SSC_E_WRONGPARAM: return "(Mp3Ssc) error: at least one parameter is wrong";
    case SSC_E_OUTOFMEMORY: return "(Mp3Ssc) error: not enough memory";
    case SSC_E_INVALIDHANDLE: return "(Mp3Ssc) error: invalid handle";
    case SSC_E_IO_GENERIC: return "(Mp3Ssc) error: I/O - generic error";
    case SSC_E_IO_OPENFAILED: return "(Mp3Ssc) error: I/O - open failed";
    case SSC_E_IO_CLOSEFAILED: return "(Mp3Ssc) error: I/O - close failed";
    case SSC_E_IO_READFAILED: return "(Mp3Ssc) error: I/O - read error";
    case SSC_I_MPGA_CRCERROR: return "(Mp3Ssc) info: Decoder - CRC error";
    case SSC_I_MPGA_NOMAINDATA: return "(Mp3Ssc) info: Decoder - not enough main data present";
    case SSC_E_MPGA_GENERIC: return "(Mp3Ssc) error: Decoder - generic error";
    case SSC_E_MPGA_WRONGLAYER: return "(Mp3Ssc) error: Decoder - wrong MPEG layer";
    case SSC_E_MPGA_BUFFERTOOSMALL: return "(Mp3Ssc) error: Decoder - buffer is too small";
    case SSC_W_MPGA_SYNCSEARCHED: return "(Mp3Ssc) warning: Decoder - sync searched";
    case SSC_W_MPGA_SYNCLOST: return "(Mp3Ssc) warning: Decoder - sync lost";
    case SSC_W_MPGA_SYNCNEEDDATA: return "(Mp3Ssc) warning: Decoder - sync need data";
    case SSC_W_MPGA_SYNCEOF: return "(Mp3Ssc) warning: Decoder - sync eof";
    // Codes outside the list fall through to the formatted message, even when their top two class
    // bits are meaningful.
    default: break;
  }
  // 40 bytes hold the longest result: 0x12345678 gives "(Mp3Ssc) unknown SSC (0x12345678)", which
  // is 33 characters plus the terminator.
  char text[40];
  std::snprintf(text, sizeof text, "(Mp3Ssc) unknown SSC (0x%.8x)", static_cast<unsigned>(code));
  return text;
}

}  // namespace repetora::mpeg
