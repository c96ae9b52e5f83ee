/*
 * Turns a query description into WQL text, runs it against WMI and flattens the answers into name
 * and value strings. RunWmiQuery puts a copy of the query in a shared job, starts a detached
 * worker on it and waits for the job's event or the timeout. The worker sets up COM, connects,
 * executes the text from BuildWql and reads each row through ReadInstance, which leaves the
 * conversion of values to VariantText. The caller reads the job's result only after the event is
 * set, so no lock guards it. The COM functions are reached through the table that Com() returns,
 * and Execute checks it for null before the first string or variant is made.
 */
#include "host/services/WmiQuery.h"

#include <stdio.h>

#include <memory>
#include <new>

#include "veldrask/win32/DetachedThread.h"
#include "veldrask/win32/ScopedHandle.h"
#include "veldrask/win32/WinApi.h"

#include <wbemidl.h>

#include "host/output/TextCodec.h"
#include "host/services/ComFunctions.h"
#include "host/services/ComRef.h"

namespace {

// A BSTR owned for the length of a call.
class CBstr {
public:
  // The length is passed along, so the BSTR does not depend on a terminating zero in the text.
  explicit CBstr(const std::wstring& text)
      : m_b(Com()->sysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  CBstr() = default;
  ~CBstr() { Com()->sysFreeString(m_b); }
  CBstr(const CBstr&) = delete;
  CBstr& operator=(const CBstr&) = delete;
  BSTR Get() const { return m_b; }
  // For out parameters: the string held so far is freed first, because the callee overwrites the
  // pointer without looking at it.
  BSTR* Receive() {
    Com()->sysFreeString(m_b);
    m_b = nullptr;
    return &m_b;
  }

private:
  BSTR m_b = nullptr;
};

class CVariant {
public:
  // The type must be set before anything else happens, since the destructor's VariantClear decides
  // by it what to free.
  CVariant() { V_VT(&m_v) = VT_EMPTY; }
  ~CVariant() { Com()->variantClear(&m_v); }
  CVariant(const CVariant&) = delete;
  CVariant& operator=(const CVariant&) = delete;
  VARIANT* Get() { return &m_v; }

private:
  VARIANT m_v;
};

// The code is printed as eight hex digits, as in "CoInitializeEx failed (0x80010106)"; with "0x"
// and the final zero that takes 11 of the 16 bytes.
std::string HResultText(const char* step, HRESULT hr) {
  char code[16];
  snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(hr));
  return std::string(step) + " failed (" + code + ")";
}

std::string BstrToAnsi(BSTR b) { return b ? WideToAnsi(b, Com()->sysStringLen(b)) : std::string(); }

// One scalar VARIANT as text: strings as they are, booleans TRUE/FALSE, numbers in decimal.
std::string ScalarText(VARIANT* v) {
  if (V_VT(v) == VT_EMPTY || V_VT(v) == VT_NULL) return std::string();
  // Handled before the general conversion, which would turn a true VARIANT_BOOL into "-1".
  if (V_VT(v) == VT_BOOL) return V_BOOL(v) ? "TRUE" : "FALSE";
  if (V_VT(v) == VT_BSTR) return BstrToAnsi(V_BSTR(v));
  CVariant text;
  // The converted copy goes into a variant of its own, so v keeps its type and value. A value that
  // has no string form becomes an empty text.
  if (FAILED(Com()->variantChangeType(text.Get(), v, 0, VT_BSTR))) return std::string();
  return BstrToAnsi(V_BSTR(text.Get()));
}

// Text of a scalar or a one-dimensional array; arrays of more dimensions give an empty string. An
// empty array has an upper bound one below its lower bound, so the loop does not run and the text
// is empty too.
std::string VariantText(VARIANT* v) {
  if (!(V_VT(v) & VT_ARRAY)) return ScalarText(v);
  SAFEARRAY* array = V_ARRAY(v);
  LONG low = 0, high = -1;
  if (array == nullptr || Com()->safeArrayGetDim(array) != 1 || FAILED(Com()->safeArrayGetLBound(array, 1, &low)) ||
      FAILED(Com()->safeArrayGetUBound(array, 1, &high))) {
    return std::string();
  }
  VARTYPE type = static_cast<VARTYPE>(V_VT(v) & ~VT_ARRAY);
  std::string joined;
  for (LONG i = low; i <= high; ++i) {
    CVariant element;
    // Elements of a VARIANT array bring their own type and fill the whole variant. Those of a
    // typed array are bare data, so the type is set by hand and the data goes to the union, whose
    // members share the address of V_UI1.
    if (type == VT_VARIANT) {
      if (FAILED(Com()->safeArrayGetElement(array, &i, element.Get()))) continue;
    } else {
      V_VT(element.Get()) = type;
      if (FAILED(Com()->safeArrayGetElement(array, &i, &V_UI1(element.Get())))) {
        // Nothing was stored, so the type is taken back; otherwise the destructor would try to
        // free a string that is not there.
        V_VT(element.Get()) = VT_EMPTY;
        continue;
      }
    }
    if (i != low) joined += ",";
    joined += ScalarText(element.Get());
  }
  return joined;
}

// Cuts the list at its commas, strips spaces and drops empty names: "Name, ,Version" gives "Name"
// and "Version". Spaces inside a name stay.
std::vector<std::string> SplitProperties(const std::string& list) {
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(',', start);
    std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t first = name.find_first_not_of(' ');
    size_t last = name.find_last_not_of(' ');
    if (first != std::string::npos) names.push_back(name.substr(first, last - first + 1));
    if (comma == std::string::npos) return names;
    start = comma + 1;
  }
}

// Compares with explicit ASCII ranges, so the outcome does not change with the locale. Comma and
// space pass only for a list.
bool IsNameText(const std::string& text, bool list) {
  if (text.empty()) return false;
  for (char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              (list && (c == ',' || c == ' '));
    if (!ok) return false;
  }
  return true;
}

// Appends the properties of one instance: for "*" whatever the object enumerates except system
// properties, otherwise the listed names in their order.
void ReadInstance(IWbemClassObject* object, const WmiQuery& query, std::vector<WmiProperty>* out) {
  if (query.properties == "*") {
    if (FAILED(object->BeginEnumeration(WBEM_FLAG_NONSYSTEM_ONLY))) return;
    for (;;) {
      CBstr name;
      CVariant value;
      if (object->Next(0, name.Receive(), value.Get(), nullptr, nullptr) != WBEM_S_NO_ERROR) break;
      out->push_back({BstrToAnsi(name.Get()), VariantText(value.Get())});
    }
    object->EndEnumeration();
    return;
  }
  for (const std::string& name : SplitProperties(query.properties)) {
    CVariant value;
    // BuildWql has let only ASCII names through, so the text can be read as UTF-8 without a
    // conversion from the ANSI code page.
    CBstr wide(Utf8ToWide(name));
    std::string text;
    if (SUCCEEDED(object->Get(wide.Get(), 0, value.Get(), nullptr, nullptr))) text = VariantText(value.Get());
    // A property that cannot be read is still added, with an empty value, so that callers can find
    // values by their position in the list.
    out->push_back({name, text});
  }
}

// The query's whole work, on the worker thread.
bool Execute(const WmiQuery& query, WmiResult* result) {
  std::string wql = BuildWql(query);
  if (wql.empty()) {
    result->error = "not a WMI class or property list: '" + query.className + "', '" + query.properties + "'";
    return false;
  }
  if (Com() == nullptr) {
    result->error = "cannot load ole32.dll and oleaut32.dll";
    return false;
  }
  HRESULT hr = Com()->coInitializeEx(nullptr, COINIT_MULTITHREADED);
  // S_FALSE, for COM already initialized on this thread, counts as success and needs its
  // CoUninitialize as well.
  if (FAILED(hr)) {
    result->error = HResultText("CoInitializeEx", hr);
    return false;
  }
  // Process-wide; a second call reports RPC_E_TOO_LATE, which is harmless.
  Com()->coInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                       nullptr, EOAC_NONE, nullptr);
  bool ok = false;
  {
    CComRef<IWbemLocator> locator;
    CComRef<IWbemServices> services;
    CComRef<IEnumWbemClassObject> rows;
    CBstr ns(L"ROOT\\CIMV2");
    CBstr language(L"WQL");
    // The conditions may hold ANSI characters, so the text goes from the ANSI code page through
    // UTF-8 to UTF-16.
    CBstr text(Utf8ToWide(ToUtf8(wql, AnsiCodePage())));
    if (FAILED(hr = Com()->coCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                     reinterpret_cast<void**>(locator.Receive())))) {
      result->error = HResultText("creating the WMI locator", hr);
    } else if (FAILED(hr = locator->ConnectServer(ns.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                                  services.Receive()))) {
      result->error = HResultText("connecting to ROOT\\CIMV2", hr);
    } else if (FAILED(hr = services->ExecQuery(language.Get(), text.Get(),
                                               WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                               rows.Receive()))) {
      result->error = HResultText(("query '" + wql + "'").c_str(), hr);
    } else {
      ok = true;
      for (;;) {
        CComRef<IWbemClassObject> object;
        ULONG got = 0;
        hr = rows->Next(WBEM_INFINITE, 1, object.Receive(), &got);
        // No object means the end or an error. At the plain end hr is a success code, so the
        // FAILED test after the loop tells the two apart.
        if (got == 0) break;
        result->instances.emplace_back();
        ReadInstance(object.Get(), query, &result->instances.back());
      }
      if (FAILED(hr)) {
        result->error = HResultText(("query '" + wql + "'").c_str(), hr);
        ok = false;
      }
    }
  }
  // The inner block has ended by now, so the interface references and strings declared in it are
  // gone before COM is shut down on this thread.
  Com()->coUninitialize();
  return ok;
}

// What the caller and the worker share; whichever finishes last frees it.
struct WmiJob {
  WmiQuery query;
  WmiResult result;
  bool ok = false;
  // A manual-reset event that starts unset: once the worker sets it, it stays set, even when the
  // caller begins to wait later.
  CScopedHandle done{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
};

// The thread that runs one query; it owns a share of the job, which it gives back at its end.
DWORD WINAPI RunJob(void* share) {
  std::shared_ptr<WmiJob> job = TakeThreadShare<WmiJob>(share);
  // An exception that left a thread function would end the process. Running out of memory becomes
  // an error text instead, and ok stays false.
  try {
    job->ok = Execute(job->query, &job->result);
  } catch (const std::bad_alloc&) {
    job->result.error = "out of memory during the query";
  }
  // Has to come after the last write to the job, because the waiting caller reads ok and result as
  // soon as it wakes.
  SetEvent(job->done.Get());
  return 0;
}

}  // namespace

std::string BuildWql(const WmiQuery& query) {
  if (!IsNameText(query.className, false)) return std::string();
  if (query.properties != "*" && (!IsNameText(query.properties, true) || SplitProperties(query.properties).empty())) {
    return std::string();
  }
  std::string wql = "SELECT " + query.properties + " FROM " + query.className;
  for (size_t i = 0; i < query.conditions.size(); ++i) {
    // Parentheses keep an OR inside one condition from loosening the others: "A=1 OR B=2" and
    // "C=3" become " WHERE (A=1 OR B=2) AND (C=3)".
    wql += i == 0 ? " WHERE (" : " AND (";
    wql += query.conditions[i] + ")";
  }
  return wql;
}

bool RunWmiQuery(const WmiQuery& query, unsigned long timeoutMs, WmiResult* result) {
  auto job = std::make_shared<WmiJob>();
  // The worker may outlive this call, so it works on a copy and never on the caller's query.
  job->query = query;
  if (!job->done.IsValid()) {
    result->error = "cannot create an event for the query";
    return false;
  }
  if (!StartDetachedThread(RunJob, job)) {
    result->error = "cannot start a thread for the query";
    return false;
  }
  // After a timeout the job's result must not be touched, as the worker may still be writing it;
  // the worker's share keeps the job alive.
  if (WaitForSingleObject(job->done.Get(), timeoutMs) != WAIT_OBJECT_0) {
    result->error = "query of " + query.className + " did not finish within " + std::to_string(timeoutMs) + " ms";
    return false;
  }
  *result = job->result;
  return job->ok;
}
