// Move-only owner of one Win32 resource that frees it on destruction. Traits describes the
// resource:
//   using Type = ...;                 the handle type
//   static Type Null();               the value that holds nothing
//   static bool IsValid(Type value);  false for every value that holds nothing
//   static void Free(Type value);     releases a valid value
// Owners of a kind derive from CScopedResource<Traits> and add an Open or Create that calls
// Replace only on success.
#pragma once

template <typename Traits>
class CScopedResource {
public:
  using Type = typename Traits::Type;

  CScopedResource() = default;
  // Takes ownership of value (which may hold nothing).
  explicit CScopedResource(Type value) : m_value(value) {}
  ~CScopedResource() { Close(); }
  CScopedResource(CScopedResource&& other) noexcept : m_value(other.Detach()) {}
  CScopedResource& operator=(CScopedResource&& other) noexcept {
    if (this != &other) Replace(other.Detach());
    return *this;
  }
  CScopedResource(const CScopedResource&) = delete;
  CScopedResource& operator=(const CScopedResource&) = delete;

  Type Get() const { return m_value; }
  bool IsValid() const { return Traits::IsValid(m_value); }
  // Gives up ownership without freeing; the owner holds nothing afterwards.
  [[nodiscard]] Type Detach() {
    Type value = m_value;
    m_value = Traits::Null();
    return value;
  }
  // Frees what is held; the owner holds nothing afterwards.
  void Close() { Replace(Traits::Null()); }

protected:
  // Frees what is held and takes value instead.
  void Replace(Type value) {
    if (Traits::IsValid(m_value)) Traits::Free(m_value);
    m_value = value;
  }

private:
  Type m_value = Traits::Null();
};
