/*
 * Moves binary data between callers and a CFile through one buffer, in a single direction per
 * archive. When storing, bytes collect until Flush passes them on; when loading, FillBuffer
 * refills the buffer once it is drained. m_nBufUsed therefore counts bytes waiting to be written
 * in one mode and bytes last read from the file in the other, where m_nBufRead is the read
 * position. The typed operators go through Write and ReadExactly, so integers are little-endian on
 * every host and a truncated file ends in an exception. A storing archive needs its file until
 * Close or the destructor has flushed.
 */
#include "classlib/Archive.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "classlib/File.h"

namespace {

// Strings longer than this are read in pieces, so that a corrupt length fails at the end of the
// file instead of allocating its full size first.
const uint32_t kStringReadChunk = 0x10000;

void PutLittleEndian(unsigned char* out, uint32_t value, int bytes) {
  // Lowest byte first: 300 in two bytes becomes 2C 01.
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t GetLittleEndian(const unsigned char* in, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(in[i]) << (8 * i);
  return value;
}

}  // namespace

CArchive::CArchive(CFile* file, unsigned int mode, int bufferSize)
    : m_pFile(file), m_nMode(mode == load ? load : store),
      m_nBufSize(bufferSize > 0 ? static_cast<unsigned int>(bufferSize) : static_cast<unsigned int>(kDefaultBufferSize)),
      m_lpBufStart(nullptr), m_nBufUsed(0), m_nBufRead(0) {
  m_lpBufStart = static_cast<unsigned char*>(malloc(m_nBufSize));
  if (m_lpBufStart == nullptr) throw std::bad_alloc();
}

CArchive::~CArchive() {
  try {
    Flush();
  } catch (...) {
    // A destructor cannot report the error; Close is the way to see it.
  }
  free(m_lpBufStart);
}

void CArchive::CheckStoring() const {
  if (m_pFile == nullptr) throw CArchiveException(CArchiveException::genericException);
  if (!IsStoring()) throw CArchiveException(CArchiveException::readOnly);
}

void CArchive::CheckLoading() const {
  if (m_pFile == nullptr) throw CArchiveException(CArchiveException::genericException);
  if (!IsLoading()) throw CArchiveException(CArchiveException::writeOnly);
}

void CArchive::Write(const void* buffer, unsigned int count) {
  CheckStoring();
  // The subtraction cannot wrap, as m_nBufUsed stays within m_nBufSize. With a 4096-byte buffer
  // holding 4000, a write of 200 flushes the 4000 and is then buffered. A write of 5000 also
  // flushes first, which keeps the bytes in order, and then bypasses the buffer.
  if (count > m_nBufSize - m_nBufUsed) Flush();
  if (count > m_nBufSize) {
    m_pFile->Write(buffer, count);
    return;
  }
  memcpy(m_lpBufStart + m_nBufUsed, buffer, count);
  m_nBufUsed += count;
}

void CArchive::Flush() {
  if (m_pFile == nullptr || !IsStoring() || m_nBufUsed == 0) return;
  unsigned int count = m_nBufUsed;
  // Emptied before the write, so that if it throws, a later Flush from Close or the destructor
  // does not send the same bytes again.
  m_nBufUsed = 0;
  m_pFile->Write(m_lpBufStart, count);
}

void CArchive::Close() {
  Flush();
  // Only detaches: the CFile stays open, and reads or writes through the archive now throw.
  m_pFile = nullptr;
}

bool CArchive::FillBuffer() {
  // Call only when the buffer is drained, since unread bytes would be overwritten.
  m_nBufRead = 0;
  m_nBufUsed = m_pFile->Read(m_lpBufStart, m_nBufSize);
  return m_nBufUsed > 0;
}

unsigned int CArchive::Read(void* buffer, unsigned int count) {
  CheckLoading();
  unsigned char* out = static_cast<unsigned char*>(buffer);
  unsigned int done = 0;
  while (done < count) {
    // A result below count means that the file gave no more bytes; ReadExactly turns that into
    // endOfFile.
    if (m_nBufRead == m_nBufUsed && !FillBuffer()) break;
    unsigned int n = m_nBufUsed - m_nBufRead;
    if (n > count - done) n = count - done;
    memcpy(out + done, m_lpBufStart + m_nBufRead, n);
    m_nBufRead += n;
    done += n;
  }
  return done;
}

void CArchive::ReadExactly(void* buffer, unsigned int count) {
  if (Read(buffer, count) != count) throw CArchiveException(CArchiveException::endOfFile);
}

CArchive& CArchive::operator<<(uint32_t value) {
  unsigned char bytes[4];
  PutLittleEndian(bytes, value, 4);
  Write(bytes, 4);
  return *this;
}

CArchive& CArchive::operator<<(const CString& text) {
  WriteString(text, static_cast<uint32_t>(text.GetLength()));
  return *this;
}

void CArchive::WriteString(const char* text, uint32_t length) {
  unsigned char prefix[7];
  int prefixLength;
  // The length prefix takes 1, 3 or 7 bytes. A length of 254 is the single byte FE, 300 is FF 2C
  // 01, and from 0xFFFE on three FF bytes precede a four-byte length. FF can thus mark the longer
  // forms without being mistaken for a length.
  if (length < 0xFF) {
    prefix[0] = static_cast<unsigned char>(length);
    prefixLength = 1;
  } else if (length < 0xFFFE) {
    prefix[0] = 0xFF;
    PutLittleEndian(prefix + 1, length, 2);
    prefixLength = 3;
  } else {
    prefix[0] = prefix[1] = prefix[2] = 0xFF;
    PutLittleEndian(prefix + 3, length, 4);
    prefixLength = 7;
  }
  Write(prefix, prefixLength);
  if (length > 0) Write(text, length);
}

CArchive& CArchive::operator>>(uint32_t& value) {
  unsigned char bytes[4];
  ReadExactly(bytes, 4);
  value = GetLittleEndian(bytes, 4);
  return *this;
}

CArchive& CArchive::operator>>(int32_t& value) {
  uint32_t raw;
  *this >> raw;
  value = static_cast<int32_t>(raw);
  return *this;
}

CArchive& CArchive::operator>>(CString& text) {
  unsigned char bytes[4];
  ReadExactly(bytes, 1);
  uint32_t length = bytes[0];
  if (length == 0xFF) {
    ReadExactly(bytes, 2);
    length = GetLittleEndian(bytes, 2);
    if (length == 0xFFFF) {
      ReadExactly(bytes, 4);
      length = GetLittleEndian(bytes, 4);
    }
  }
  // Keeps the length within the int that GetBuffer takes.
  if (length > 0x7FFFFFF0u) throw CArchiveException(CArchiveException::badIndex);
  // Filled apart from text, which stays unchanged if a read throws.
  CString result;
  uint32_t done = 0;
  while (done < length) {
    // A length of 0x18000 is read as 0x10000 bytes and then 0x8000, each appended at done.
    uint32_t piece = length - done < kStringReadChunk ? length - done : kStringReadChunk;
    char* buffer = result.GetBuffer(static_cast<int>(done + piece));
    ReadExactly(buffer + done, piece);
    done += piece;
    result.ReleaseBuffer(static_cast<int>(done));
  }
  text = static_cast<CString&&>(result);
  return *this;
}
