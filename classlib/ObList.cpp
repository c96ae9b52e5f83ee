/*
 * A doubly linked list of CObject pointers whose nodes are carved out of larger blocks instead of
 * being allocated one by one. A POSITION is the address of a node, so it is valid only until that
 * node is removed. Removed nodes go onto a free list for reuse, and the blocks are released
 * together once the list becomes empty. The objects are not owned: removing an element never
 * deletes it.
 */
#include "classlib/ObList.h"

#include <stdlib.h>

#include <new>

CObList::CObList(int nBlockSize)
    : m_pNodeHead(nullptr), m_pNodeTail(nullptr), m_nCount(0), m_pNodeFree(nullptr),
      m_pBlocks(nullptr), m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}

CObList::~CObList() { RemoveAll(); }

// Sets only the new node's own links and the count; AddHead and AddTail must then hook up the
// neighbour and the head or tail.
CObList::CNode* CObList::NewNode(CNode* pPrev, CNode* pNext) {
  if (m_pNodeFree == nullptr) {
    // One block holds its link followed by m_nBlockSize nodes, all threaded onto the free list.
    CBlock* block = static_cast<CBlock*>(malloc(sizeof(CBlock) + sizeof(CNode) * m_nBlockSize));
    if (block == nullptr) throw std::bad_alloc();
    block->pNext = m_pBlocks;
    m_pBlocks = block;
    CNode* nodes = reinterpret_cast<CNode*>(block + 1);
    // Threaded from the last node back, so that nodes[0] ends up first and nodes are handed out in
    // address order.
    for (int i = m_nBlockSize - 1; i >= 0; --i) {
      nodes[i].pNext = m_pNodeFree;
      m_pNodeFree = &nodes[i];
    }
  }
  CNode* node = m_pNodeFree;
  m_pNodeFree = m_pNodeFree->pNext;
  node->pPrev = pPrev;
  node->pNext = pNext;
  node->data = nullptr;
  ++m_nCount;
  return node;
}

void CObList::FreeNode(CNode* pNode) {
  pNode->pNext = m_pNodeFree;
  m_pNodeFree = pNode;
  // Removing the last element frees all blocks, including the one holding pNode. Callers must
  // unlink the node and copy its data out before this call, and not touch it afterwards.
  if (--m_nCount == 0) RemoveAll();
}

POSITION CObList::AddHead(CObject* newElement) {
  CNode* node = NewNode(nullptr, m_pNodeHead);
  node->data = newElement;
  if (m_pNodeHead) m_pNodeHead->pPrev = node;
  else m_pNodeTail = node;
  m_pNodeHead = node;
  return reinterpret_cast<POSITION>(node);
}

POSITION CObList::AddTail(CObject* newElement) {
  CNode* node = NewNode(m_pNodeTail, nullptr);
  node->data = newElement;
  if (m_pNodeTail) m_pNodeTail->pNext = node;
  else m_pNodeHead = node;
  m_pNodeTail = node;
  return reinterpret_cast<POSITION>(node);
}

// The list must not be empty, as the head is read without a check; the same holds for the tail in
// RemoveTail.
CObject* CObList::RemoveHead() {
  CNode* old = m_pNodeHead;
  CObject* data = old->data;
  m_pNodeHead = old->pNext;
  if (m_pNodeHead) m_pNodeHead->pPrev = nullptr;
  else m_pNodeTail = nullptr;
  FreeNode(old);
  return data;
}

CObject* CObList::RemoveTail() {
  CNode* old = m_pNodeTail;
  CObject* data = old->data;
  m_pNodeTail = old->pPrev;
  if (m_pNodeTail) m_pNodeTail->pNext = nullptr;
  else m_pNodeHead = nullptr;
  FreeNode(old);
  return data;
}

void CObList::RemoveAt(POSITION position) {
  CNode* old = reinterpret_cast<CNode*>(position);
  // For a sole element both tests match, leaving head and tail null. The position must belong to
  // this list.
  if (old == m_pNodeHead) m_pNodeHead = old->pNext;
  else old->pPrev->pNext = old->pNext;
  if (old == m_pNodeTail) m_pNodeTail = old->pPrev;
  else old->pNext->pPrev = old->pPrev;
  FreeNode(old);
}

void CObList::RemoveAll() {
  m_nCount = 0;
  // The free list is dropped too, because its nodes lie inside the blocks freed below.
  m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
  while (m_pBlocks) {
    CBlock* next = m_pBlocks->pNext;
    free(m_pBlocks);
    m_pBlocks = next;
  }
}

CObject*& CObList::GetNext(POSITION& rPosition) {
  CNode* node = reinterpret_cast<CNode*>(rPosition);
  // Moves on before returning, so the caller may remove the returned element and carry on; the
  // position becomes null after the last one. It must not be null on entry. The reference lets the
  // caller replace the stored pointer.
  rPosition = reinterpret_cast<POSITION>(node->pNext);
  return node->data;
}

CObject* CObList::GetNext(POSITION& rPosition) const {
  const CNode* node = reinterpret_cast<const CNode*>(rPosition);
  rPosition = reinterpret_cast<POSITION>(node->pNext);
  return node->data;
}

CObject*& CObList::GetPrev(POSITION& rPosition) {
  CNode* node = reinterpret_cast<CNode*>(rPosition);
  rPosition = reinterpret_cast<POSITION>(node->pPrev);
  return node->data;
}

CObject* CObList::GetPrev(POSITION& rPosition) const {
  const CNode* node = reinterpret_cast<const CNode*>(rPosition);
  rPosition = reinterpret_cast<POSITION>(node->pPrev);
  return node->data;
}

CObject*& CObList::GetAt(POSITION position) { return reinterpret_cast<CNode*>(position)->data; }

CObject* CObList::GetAt(POSITION position) const {
  return reinterpret_cast<const CNode*>(position)->data;
}

POSITION CObList::FindIndex(int nIndex) const {
  // With three elements, 0 to 2 are found by walking from the head; -1 and 3 give null.
  if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
  CNode* node = m_pNodeHead;
  while (nIndex-- > 0) node = node->pNext;
  return reinterpret_cast<POSITION>(node);
}

POSITION CObList::Find(CObject* searchValue, POSITION startAfter) const {
  // The search begins after startAfter, so passing the previous hit finds the next duplicate.
  // Pointers are compared, not the objects' contents.
  CNode* node = startAfter ? reinterpret_cast<CNode*>(startAfter)->pNext : m_pNodeHead;
  for (; node; node = node->pNext) {
    if (node->data == searchValue) return reinterpret_cast<POSITION>(node);
  }
  return nullptr;
}
