// Doubly linked list of CObject pointers of the class library. Nodes are allocated in blocks
// (10 nodes by default) and recycled through a free list. The list does not own the objects.
#pragma once

#include "classlib/Object.h"

struct __POSITION {};
typedef __POSITION* POSITION;

class CObList : public CObject {
public:
  explicit CObList(int nBlockSize = 10);
  ~CObList() override;

  int GetCount() const { return m_nCount; }
  int GetSize() const { return m_nCount; }
  bool IsEmpty() const { return m_nCount == 0; }

  CObject*& GetHead() { return m_pNodeHead->data; }
  CObject* GetHead() const { return m_pNodeHead->data; }
  CObject*& GetTail() { return m_pNodeTail->data; }
  CObject* GetTail() const { return m_pNodeTail->data; }

  // Both return the new element's position.
  POSITION AddHead(CObject* newElement);
  POSITION AddTail(CObject* newElement);

  // Remove the element at the end and return it; the list must not be empty.
  CObject* RemoveHead();
  CObject* RemoveTail();
  void RemoveAt(POSITION position);
  // Forgets every element (the objects themselves are not deleted) and frees the node blocks.
  void RemoveAll();

  POSITION GetHeadPosition() const { return reinterpret_cast<POSITION>(m_pNodeHead); }
  POSITION GetTailPosition() const { return reinterpret_cast<POSITION>(m_pNodeTail); }
  // Return the element at rPosition and move rPosition to the next (previous) one, null at the end.
  CObject*& GetNext(POSITION& rPosition);
  CObject* GetNext(POSITION& rPosition) const;
  CObject*& GetPrev(POSITION& rPosition);
  CObject* GetPrev(POSITION& rPosition) const;
  CObject*& GetAt(POSITION position);
  CObject* GetAt(POSITION position) const;
  // Position of the nIndex-th element, or null.
  POSITION FindIndex(int nIndex) const;
  // Position of the first element equal to searchValue after startAfter (or from the head), or null.
  POSITION Find(CObject* searchValue, POSITION startAfter = nullptr) const;

private:
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    CObject* data;
  };
  struct CBlock {
    CBlock* pNext;
  };

  CNode* NewNode(CNode* pPrev, CNode* pNext);
  void FreeNode(CNode* pNode);

  CNode* m_pNodeHead;
  CNode* m_pNodeTail;
  int m_nCount;
  CNode* m_pNodeFree;
  CBlock* m_pBlocks;
  int m_nBlockSize;
};
