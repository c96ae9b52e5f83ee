/*
 * Walks record trees and item chains without changing them and reports faults as text, children
 * and items as lists of pointers. TreeFault visits a tree with its own stack and takes each
 * record's children from ChildrenOf, which ChildNamed, and through it ChildValue, uses too. The
 * pointers handed back still belong to the tree or chain and last no longer than it does.
 */
#include "addons/RecordChecks.h"

#include "veldrask/win32/WinApi.h"

namespace {

const size_t kMaxRecords = 200000;
const size_t kMaxItems = 10000;

bool IsAscii(const CString& text) {
  for (int i = 0; i < text.GetLength(); ++i) {
    if (static_cast<unsigned char>(text.GetAt(i)) >= 0x80) return false;
  }
  return true;
}

bool IsValidText(const CString& text) {
  // MultiByteToWideChar returns 0 for a length of 0, so an empty text has to pass through IsAscii,
  // whose loop finds nothing to reject. MB_ERR_INVALID_CHARS makes an invalid sequence return 0 as
  // well.
  return IsAscii(text) ||
         MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, text.GetLength(), nullptr, 0) > 0;
}

}  // namespace

std::string TreeFault(const CSysInfoData* root) {
  if (root == nullptr) return "null record";
  std::vector<const CSysInfoData*> pending{root};
  size_t seen = 0;
  while (!pending.empty()) {
    const CSysInfoData* record = pending.back();
    pending.pop_back();
    if (++seen > kMaxRecords) return "more than " + std::to_string(kMaxRecords) + " records";
    std::string where = "record \"" + std::string(record->name) + "\"";
    if (record->name.IsEmpty()) return "record with an empty name (value \"" + std::string(record->value) + "\")";
    if (!IsValidText(record->name) || !IsValidText(record->value)) return where + ": text not in the ANSI code page";
    for (const CSysInfoData* child : ChildrenOf(record)) {
      if (child == nullptr) return where + ": null child";
      // The last child is taken off first: with children A and B, B and all below it are checked
      // before A, and "first fault" means first in that order.
      pending.push_back(child);
    }
  }
  return "";
}

std::vector<const CSysInfoData*> ChildrenOf(const CSysInfoData* record) {
  std::vector<const CSysInfoData*> children;
  for (POSITION position = record->children.GetHeadPosition(); position != nullptr;) {
    children.push_back(static_cast<const CSysInfoData*>(record->children.GetNext(position)));
  }
  return children;
}

const CSysInfoData* ChildNamed(const CSysInfoData* record, const std::string& name) {
  for (const CSysInfoData* child : ChildrenOf(record)) {
    if (child != nullptr && name == static_cast<const char*>(child->name)) return child;
  }
  return nullptr;
}

std::string ChildValue(const CSysInfoData* record, const std::string& name) {
  const CSysInfoData* child = ChildNamed(record, name);
  return child ? std::string(child->value) : "<missing " + name + ">";
}

std::vector<const SysInfoItem*> ChainOf(const SysInfoResult* header, int index) {
  std::vector<const SysInfoItem*> items;
  // The index is used as it comes, so the caller keeps it in range; a looping chain gives 10000
  // items with repeats.
  for (const SysInfoItem* item = header->categories[index]; item != nullptr && items.size() < kMaxItems;
       item = item->next) {
    items.push_back(item);
  }
  return items;
}
