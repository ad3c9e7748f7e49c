#pragma once
// The thumbnail handler's COM classes, one per container kind: Explorer
// hands a handler a stream without a name, and an eft carries no signature,
// so each extension names the class of its kind. packaging/windows/vask.nsi
// registers the same identifiers.
#include <windows.h>

#include "format/records.h"

namespace vask {

// {6330A315-3D01-4922-B238-D074ACBE7FB5}
inline constexpr GUID kSprThumbnailClass = {
    0x6330a315, 0x3d01, 0x4922, {0xb2, 0x38, 0xd0, 0x74, 0xac, 0xbe, 0x7f, 0xb5}};
// {548FB661-3582-4A77-A6C7-5C897B20F41D}
inline constexpr GUID kGraThumbnailClass = {
    0x548fb661, 0x3582, 0x4a77, {0xa6, 0xc7, 0x5c, 0x89, 0x7b, 0x20, 0xf4, 0x1d}};
// {20A73D0A-72C7-4843-8421-160C00390CD0}
inline constexpr GUID kEftThumbnailClass = {
    0x20a73d0a, 0x72c7, 0x4843, {0x84, 0x21, 0x16, 0x0c, 0x00, 0x39, 0x0c, 0xd0}};

inline const GUID& ThumbnailClassOf(SpriteKind kind) {
  return kind == SpriteKind::spr   ? kSprThumbnailClass
         : kind == SpriteKind::gra ? kGraThumbnailClass
                                   : kEftThumbnailClass;
}

inline bool ThumbnailClassKind(REFCLSID clsid, SpriteKind& kind) {
  for (const SpriteKind k : {SpriteKind::spr, SpriteKind::gra, SpriteKind::eft}) {
    if (IsEqualCLSID(clsid, ThumbnailClassOf(k))) {
      kind = k;
      return true;
    }
  }
  return false;
}

}  // namespace vask
