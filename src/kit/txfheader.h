// Texture-font (TXF) files checked before the font library reads them, since the
// library trusts the sizes and counts in a file's header.
#pragma once

// Largest texture side a font file may claim.
constexpr int kTxfLargestSide = 4096;

// True for a regular TXF file whose header is whole and claims a texture of
// power-of-two sides up to kTxfLargestSide and no more glyphs and texels than the
// file holds. Reads the header only.
bool txfFileFitsItsHeader(const char* fileName);
