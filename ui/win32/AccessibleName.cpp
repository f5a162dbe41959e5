#include "ui/win32/AccessibleName.h"

#include <commctrl.h>
#include <oleacc.h>
#include <servprov.h>

#include <new>
#include <utility>

namespace quindova::win32ui {

namespace {

// Windows' standard object of a control with another name. Everything else is the standard
// object's: each question goes on to it, and the interfaces that a client reaches from an
// accessible object (its window, its children in turn, its services) are the standard
// object's too, offered on this one so that a client that asks for them and back for
// IAccessible still finds the name.
class NamedAccessible final : public IAccessible,
                              public IOleWindow,
                              public IEnumVARIANT,
                              public IServiceProvider {
 public:
  // Takes over the caller's reference to `standard`.
  NamedAccessible(IAccessible* standard, const std::wstring& name)
      : standard_(standard), name_(name) {
    standard_->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window_));
    standard_->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&children_));
    standard_->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services_));
  }
  NamedAccessible(const NamedAccessible&) = delete;
  NamedAccessible& operator=(const NamedAccessible&) = delete;

  // --- IUnknown, one for all the interfaces.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(IAccessible)) {
      *object = static_cast<IAccessible*>(this);
    } else if (iid == IID_IOleWindow && window_ != nullptr) {
      *object = static_cast<IOleWindow*>(this);
    } else if (iid == IID_IEnumVARIANT && children_ != nullptr) {
      *object = static_cast<IEnumVARIANT*>(this);
    } else if (iid == IID_IServiceProvider && services_ != nullptr) {
      *object = static_cast<IServiceProvider*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ::InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = ::InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // --- The name: this object's own; its children's are the standard object's.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!IsSelf(child)) return standard_->get_accName(child, name);
    if (name == nullptr) return E_INVALIDARG;
    *name = ::SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  // --- Everything else, as the standard object answers it.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return standard_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return standard_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return standard_->GetIDsOfNames(iid, names, count, locale, ids);
  }
  // A late-bound client is answered as a typed one: through this object's own methods, name
  // included (the standard object's Invoke would call its own), where the standard object
  // describes its interface.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                   UINT* badArgument) override {
    ITypeInfo* info = nullptr;
    if (FAILED(standard_->GetTypeInfo(0, locale, &info)) || info == nullptr) {
      return standard_->Invoke(id, iid, locale, flags, parameters, result, exception, badArgument);
    }
    const HRESULT answer = ::DispInvoke(static_cast<IAccessible*>(this), info, id, flags,
                                        parameters, result, exception, badArgument);
    info->Release();
    return answer;
  }
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return standard_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    return standard_->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    return standard_->get_accChild(child, object);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return standard_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return standard_->get_accDescription(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    return standard_->get_accRole(child, role);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return standard_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return standard_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return standard_->get_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
    return standard_->get_accFocus(child);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
    return standard_->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return standard_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long how, VARIANT child) override {
    return standard_->accSelect(how, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                        VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT from, VARIANT* to) override {
    return standard_->accNavigate(direction, from, to);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
    return standard_->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return standard_->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return standard_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_->put_accValue(child, value);
  }

  // --- IOleWindow
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override { return window_->GetWindow(window); }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enter) override {
    return window_->ContextSensitiveHelp(enter);
  }

  // --- IEnumVARIANT
  HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* children, ULONG* fetched) override {
    return children_->Next(count, children, fetched);
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override { return children_->Skip(count); }
  HRESULT STDMETHODCALLTYPE Reset() override { return children_->Reset(); }
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** copy) override { return children_->Clone(copy); }

  // --- IServiceProvider
  HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID iid, void** object) override {
    return services_->QueryService(service, iid, object);
  }

 private:
  ~NamedAccessible() {
    for (IUnknown* part : {static_cast<IUnknown*>(services_), static_cast<IUnknown*>(children_),
                           static_cast<IUnknown*>(window_)}) {
      if (part != nullptr) part->Release();
    }
    standard_->Release();
  }

  static bool IsSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
  }

  LONG references_ = 1;
  IAccessible* standard_;
  IOleWindow* window_ = nullptr;
  IEnumVARIANT* children_ = nullptr;
  IServiceProvider* services_ = nullptr;
  std::wstring name_;
};

// The answer to WM_GETOBJECT for the client object; 0 (Windows' own answer) when it cannot be
// made.
LRESULT NamedClientObject(HWND control, WPARAM w, const std::wstring& name) {
  IAccessible* standard = nullptr;
  if (FAILED(::CreateStdAccessibleObject(control, OBJID_CLIENT, __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&standard)))) {
    return 0;
  }
  auto* named = new (std::nothrow) NamedAccessible(standard, name);
  if (named == nullptr) {
    standard->Release();
    return 0;
  }
  // The result holds a reference of its own until the client takes the object.
  const LRESULT result =
      ::LresultFromObject(__uuidof(IAccessible), w, static_cast<IAccessible*>(named));
  named->Release();
  return result > 0 ? result : 0;
}

constexpr UINT_PTR kSubclassId = 1;

// Asks a named control to take the name at the message's LPARAM; it answers TRUE.
UINT RenameMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"Quindova.AccessibleName.Rename");
  return message;
}

LRESULT CALLBACK NamedProcedure(HWND control, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                DWORD_PTR data) {
  auto* name = reinterpret_cast<std::wstring*>(data);
  // The object id is a 32-bit value, sign-extended or not into the 64-bit parameter.
  if (message == WM_GETOBJECT && static_cast<DWORD>(l) == static_cast<DWORD>(OBJID_CLIENT)) {
    if (const LRESULT result = NamedClientObject(control, w, *name)) return result;
  } else if (message == RenameMessage() && message != 0 && !::InSendMessage()) {
    // Only from the control's own thread, where the pointer is the caller's.
    name->swap(*reinterpret_cast<std::wstring*>(l));
    return TRUE;
  } else if (message == WM_NCDESTROY) {
    ::RemoveWindowSubclass(control, NamedProcedure, kSubclassId);
    delete name;
  }
  return ::DefSubclassProc(control, message, w, l);
}

}  // namespace

WindowThreadApartment::WindowThreadApartment()
    : joined_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

WindowThreadApartment::~WindowThreadApartment() {
  if (joined_) ::CoUninitialize();
}

void SetAccessibleName(HWND control, std::wstring name) {
  if (::SendMessageW(control, RenameMessage(), 0, reinterpret_cast<LPARAM>(&name)) != TRUE) {
    auto* kept = new std::wstring(std::move(name));
    if (!::SetWindowSubclass(control, NamedProcedure, kSubclassId,
                             reinterpret_cast<DWORD_PTR>(kept))) {
      delete kept;
      return;
    }
  }
  // A client that holds the old object asks again when told that the name changed.
  ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, control, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace quindova::win32ui
