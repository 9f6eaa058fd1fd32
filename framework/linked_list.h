// The framework's doubly linked list: circular through a sentinel that carries no
// item, with a cursor kept for iteration and an index for positional access that is
// built on first use and lives until the list changes.
#ifndef ZEDGE_FRAMEWORK_LINKED_LIST_H
#define ZEDGE_FRAMEWORK_LINKED_LIST_H

#include <cstdint>
#include <new>
#include <utility>

#include "framework/heap_memory.h"

struct LinkedListLinks {
  LinkedListLinks* next;
  LinkedListLinks* previous;
};

template <class T>
class LinkedList : public FrameworkAllocated {
 public:
  struct Node : LinkedListLinks {
    T item;
  };

  LinkedList() { sentinel_.next = sentinel_.previous = &sentinel_; }
  LinkedList(const LinkedList&) = delete;
  LinkedList& operator=(const LinkedList&) = delete;
  ~LinkedList() { ClearList(); }

  // Removes and frees every node (destroying its item), frees the index; the cursor
  // goes back to the sentinel.
  void ClearList() {
    LinkedListLinks* link = sentinel_.next;
    while (link != &sentinel_) {
      LinkedListLinks* next = link->next;
      DestroyNode(static_cast<Node*>(link));
      link = next;
    }
    sentinel_.next = sentinel_.previous = &sentinel_;
    cursor_ = &sentinel_;
    count_ = 0;
    FreeIndex();
  }

  // The i-th item from 0; i must lie within 0 .. count − 1.
  T& GetListItemAt(int64_t i) {
    if (index_ == nullptr) {
      index_ = AllocateArrayStorage<T*>(count_);
      int64_t k = 0;
      for (LinkedListLinks* link = sentinel_.next; link != &sentinel_; link = link->next) {
        index_[k++] = &static_cast<Node*>(link)->item;
      }
    }
    return *index_[i];
  }

  // Changing the list drops the index, so the next positional access rebuilds it.
  Node* AddTail(T item) { return InsertBefore(&sentinel_, std::move(item)); }
  Node* AddHead(T item) { return InsertBefore(sentinel_.next, std::move(item)); }
  Node* InsertAfter(Node* node, T item) { return InsertBefore(node->next, std::move(item)); }
  void Remove(Node* node) {
    node->previous->next = node->next;
    node->next->previous = node->previous;
    if (cursor_ == node) cursor_ = &sentinel_;
    DestroyNode(node);
    --count_;
    FreeIndex();
  }

  // Walking: First and Next answer null at the end.
  Node* First() { return NodeOrNull(sentinel_.next); }
  Node* Last() { return NodeOrNull(sentinel_.previous); }
  Node* Next(Node* node) { return NodeOrNull(node->next); }
  Node* Previous(Node* node) { return NodeOrNull(node->previous); }

  // The cursor: a position kept for iteration; null is the sentinel.
  Node* Cursor() { return NodeOrNull(cursor_); }
  void SetCursor(Node* node) { cursor_ = node == nullptr ? static_cast<LinkedListLinks*>(&sentinel_) : node; }

  int64_t Count() const { return count_; }
  bool HasIndex() const { return index_ != nullptr; }

 private:
  Node* NodeOrNull(LinkedListLinks* link) { return link == &sentinel_ ? nullptr : static_cast<Node*>(link); }

  Node* InsertBefore(LinkedListLinks* position, T&& item) {
    Node* node = ::new (OperatorNew(sizeof(Node))) Node{{position, position->previous}, std::move(item)};
    position->previous->next = node;
    position->previous = node;
    ++count_;
    FreeIndex();
    return node;
  }

  static void DestroyNode(Node* node) {
    node->~Node();
    OperatorDelete(node);
  }

  void FreeIndex() {
    OperatorDelete(index_);
    index_ = nullptr;
  }

  LinkedListLinks sentinel_;
  LinkedListLinks* cursor_ = &sentinel_;
  int64_t count_ = 0;
  T** index_ = nullptr;
};

// Destroys every owned object of the list through its own destroy, then clears it.
template <class T>
void DestroyOwnedObjectList(LinkedList<T*>& list) {
  for (auto* node = list.First(); node != nullptr; node = list.Next(node)) {
    delete node->item;
    node->item = nullptr;
  }
  list.ClearList();
}

#endif
