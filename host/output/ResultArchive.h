// The archive form of a result, written with each record's own Serialize and read back by the
// host. Layout (integers 32-bit little-endian, strings in the archive's string form):
//   magic      8 bytes "VLDKARCH"
//   version    1
//   groups     number of categories that follow
//   per category: name (string), class id, number of records, then each record as its
//   Serialize writes it: name, value, attributes, number of children, then each child.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/output/ResultView.h"

class CSysInfoData;

// Writes view to path. False with a one-line reason in *error.
bool WriteResultArchive(const ResultView& view, const std::string& path, std::string* error);

// The records of an archive read back; the host owns them.
class CLoadedArchive {
public:
  CLoadedArchive() = default;
  ~CLoadedArchive();
  CLoadedArchive(const CLoadedArchive&) = delete;
  CLoadedArchive& operator=(const CLoadedArchive&) = delete;

  // Reads path. False with a one-line reason in *error for a file that cannot be read or that is
  // not a whole archive of this layout.
  bool Read(const std::string& path, std::string* error);
  const ResultView& View() const { return m_view; }

private:
  ResultView m_view;
  std::vector<CSysInfoData*> m_owned;
};
