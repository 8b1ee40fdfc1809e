#pragma once

#include <fpdf_save.h>

#include "core/value_types.hpp"

namespace vellora::parser {

// PDFium's write callback, appending each block to `bytes`. Called from
// PDFium's C frames: it never throws, and returns 0 when `bytes` cannot grow.
int write_block_to_vector(FPDF_FILEWRITE* sink, const void* data, unsigned long size) noexcept;

// An FPDF_FILEWRITE followed by the bytes written so far. PDFium hands the
// FPDF_FILEWRITE pointer back to the callback, which finds `bytes` behind it.
struct VectorFileWrite : FPDF_FILEWRITE {
    ByteArray bytes;
    // Set when a block could not be kept, so a save PDFium calls a success
    // is still reported as failed rather than returning truncated bytes.
    bool write_failed = false;

    VectorFileWrite() noexcept : FPDF_FILEWRITE{1, &write_block_to_vector} {}
};

}  // namespace vellora::parser
