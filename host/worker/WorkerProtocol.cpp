#include "host/worker/WorkerProtocol.h"

#include <string.h>

namespace {

void PutWord(std::string* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

}  // namespace

CFrameWriter& CFrameWriter::Word(uint32_t value) {
  PutWord(&m_payload, value);
  return *this;
}

CFrameWriter& CFrameWriter::Long(int64_t value) {
  uint64_t bits = static_cast<uint64_t>(value);
  PutWord(&m_payload, static_cast<uint32_t>(bits));
  PutWord(&m_payload, static_cast<uint32_t>(bits >> 32));
  return *this;
}

CFrameWriter& CFrameWriter::Text(const std::string& text) {
  PutWord(&m_payload, static_cast<uint32_t>(text.size()));
  m_payload += text;
  return *this;
}

std::string CFrameWriter::Frame(FrameType type) const {
  std::string frame;
  frame.reserve(8 + m_payload.size());
  PutWord(&frame, static_cast<uint32_t>(type));
  PutWord(&frame, static_cast<uint32_t>(m_payload.size()));
  frame += m_payload;
  return frame;
}

bool CFrameReader::Word(uint32_t* value) {
  if (!m_ok || m_payload.size() - m_offset < 4) return m_ok = false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(m_payload.data() + m_offset);
  *value = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
  m_offset += 4;
  return true;
}

bool CFrameReader::Long(int64_t* value) {
  uint32_t low = 0, high = 0;
  if (!Word(&low) || !Word(&high)) return false;
  *value = static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | low);
  return true;
}

bool CFrameReader::Text(std::string* text) {
  uint32_t length = 0;
  if (!Word(&length)) return false;
  if (m_payload.size() - m_offset < length) return m_ok = false;
  text->assign(m_payload, m_offset, length);
  m_offset += length;
  return true;
}

std::string CFrameReader::Rest() {
  std::string rest = m_offset < m_payload.size() ? m_payload.substr(m_offset) : std::string();
  m_offset = m_payload.size();
  return rest;
}

std::string EncodeRequest(const WorkerRequest& request) {
  CFrameWriter out;
  out.Word(request.newStyle ? 1 : 0).Word(request.mask).Word(request.classId);
  out.Word(static_cast<uint32_t>(request.subCommand)).Text(request.modulePath);
  out.Long(static_cast<int64_t>(request.wmiTimeoutSeconds * 1000.0));
  out.Word(static_cast<uint32_t>(request.excluded.size()));
  for (const ExcludedEntry& entry : request.excluded) out.Text(entry.library).Text(entry.entryClass).Text(entry.entryName);
  out.Word(static_cast<uint32_t>(request.task)).Text(request.subjects);
  return out.Payload();
}

bool DecodeRequest(const std::string& payload, WorkerRequest* request) {
  CFrameReader in(payload);
  uint32_t newStyle = 0, subCommand = 0, count = 0;
  int64_t wmiMs = 0;
  in.Word(&newStyle);
  in.Word(&request->mask);
  in.Word(&request->classId);
  in.Word(&subCommand);
  in.Text(&request->modulePath);
  in.Long(&wmiMs);
  in.Word(&count);
  for (uint32_t i = 0; i < count && in.Ok(); ++i) {
    ExcludedEntry entry;
    in.Text(&entry.library);
    in.Text(&entry.entryClass);
    in.Text(&entry.entryName);
    request->excluded.push_back(entry);
  }
  uint32_t task = 0;
  in.Word(&task);
  in.Text(&request->subjects);
  request->task = static_cast<WorkerTask>(task);
  request->newStyle = newStyle != 0;
  request->subCommand = static_cast<int32_t>(subCommand);
  request->wmiTimeoutSeconds = static_cast<double>(wmiMs) / 1000.0;
  return in.Ok();
}
