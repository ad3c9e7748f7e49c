/*
 * Picks the refusal text for a BMP by its fault alone and fills in the path, bit depth or sizes
 * that fault calls for.
 */
#include "editor/bitmap_check.h"

namespace vask {

tstring BitmapRefusalText(const BitmapCheck& check, const tchar* path, int leftWidth, int leftHeight) {
  switch (check.fault) {
    case BitmapFault::none: return tstring();
    case BitmapFault::badSignature:
      return Format(TX("%s は\nビットマップファイルではありません。not a bitmap file"), {path});
    case BitmapFault::badBitCount:
      return Format(
          TX("4,8,24bit colorのビットマップ以外は開けません。\n\n（開こうとしたビットマップは %dbit colorです）"),
          {check.bitCount});
    case BitmapFault::compressed:
      return tstring(TX("このビットマップは圧縮された形式なので開けません。cannot open compressed bmp"));
    case BitmapFault::sizeMismatch:
      return Format(
          TX("ビットマップファイルの縦横のピクセル数は\n左側のgraファイルのキャンバスサイズと同じにしてください。\n\n"
             "   left gra file = %3dx%3d pixels\nnew open bmp = %3dx%3d pixels\n\nsame pixel size is required "),
          {leftWidth, leftHeight, check.width, check.height});
    case BitmapFault::truncatedPixels:
      return Format(TX("%s の\nピクセルデータが途中で切れています。\npixel data is truncated"), {path});
  }
  // Each case returns, so only a fault not listed above gets here. The import takes an empty text
  // as a pass, so a new fault needs its own case.
  return tstring();
}

}  // namespace vask
