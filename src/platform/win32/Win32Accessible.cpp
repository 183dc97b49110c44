/*
 * Wraps the system's standard accessible object for a control's window in a COM object that
 * answers name, description and role from the control, and passes every other question to the
 * wrapped object. AnswerAccessibleObject builds the wrapper only when the control has something of
 * its own to say, hands it to the asking process and drops its own reference. The control is found
 * through the window handle at every call, so the wrapper holds no pointer to the control.
 */
#include "platform/win32/Win32Accessible.h"

// After windows.h (Win32Api.h): the COM and accessibility headers build on it.
#include <oleacc.h>

#include <string>

#include "platform/win32/Win32Internal.h"
#include "platform/win32/Win32Text.h"

namespace zk::win32 {
namespace {

// From the header's declaration: liboleacc.a, linked first, makes IID_IAccessible a jump into
// oleacc.dll rather than the identifier itself.
const IID kIAccessible = __uuidof(IAccessible);

// The control of a window, while both are there.
const TControl* ControlOf(HWND hwnd) {
  // The handle is checked first, because a screen reader can still hold the wrapper after the
  // window is destroyed.
  PeerWindow* peer = ::IsWindow(hwnd) ? PeerOf(hwnd) : nullptr;
  return peer ? peer->Control() : nullptr;
}

// What the control says of itself; empty where the system's own answer stands.
std::string OwnName(const TControl& control) {
  // Precedence: an explicit accessible name, then a group box's caption, then the caption of the
  // labelling control; a control with none of these keeps the system's name.
  if (!control.AccessibleName().empty()) return control.AccessibleName();
  if (control.Kind() == ControlKind::GroupBox) return control.Caption();
  if (const TControl* label = control.LabelledBy()) return label->Caption();
  return {};
}

// A group box always has something to say (its role), even with no name or description.
bool HasOwnAnswer(const TControl& control) {
  return control.Kind() == ControlKind::GroupBox || !OwnName(control).empty() ||
         !control.AccessibleDescription().empty();
}

// Only questions about the object itself are answered here; child identifiers go to the system's
// object.
bool IsSelf(const VARIANT& child) {
  return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// Converts to UTF-16 and allocates a BSTR that the caller frees; a failed allocation gives
// E_OUTOFMEMORY.
HRESULT Answer(const std::string& text, BSTR* out) {
  *out = ::SysAllocString(Wide(text).c_str());
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The system's object for the window, with the name, description and role replaced. The
// control is looked up at each question, so that a screen reader that keeps the object reads
// the present text (a running time changes every second), and nothing once the window is gone.
class ControlAccessible final : public IAccessible {
 public:
  // Takes over the reference in `standard` and releases it in the destructor; the count starts at
  // 1 for the creator.
  ControlAccessible(HWND hwnd, IAccessible* standard) : hwnd_(hwnd), standard_(standard) {}

  // IUnknown. The system's object answers for the other interfaces it has (the list of
  // children, the window).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // IUnknown and IDispatch resolve to this object too, so whatever is asked through them reaches
    // the overridden answers.
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == kIAccessible) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    // Other interfaces come from the system's object, which then answers as itself, not through
    // this wrapper.
    return standard_->QueryInterface(iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ::InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = ::InterlockedDecrement(&references_);
    // The object deletes itself at the last release; the private destructor keeps callers from
    // deleting it directly.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // What the control says of itself.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
    const TControl* control = ControlOf(hwnd_);
    // With a child identifier, no own name, or a window that is gone, the system's name stands.
    if (IsSelf(child) && control && !OwnName(*control).empty())
      return Answer(OwnName(*control), out);
    return standard_->get_accName(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
    const TControl* control = ControlOf(hwnd_);
    if (IsSelf(child) && control && !control->AccessibleDescription().empty())
      return Answer(control->AccessibleDescription(), out);
    return standard_->get_accDescription(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
    const TControl* control = ControlOf(hwnd_);
    // Only group boxes get a role of their own, ROLE_SYSTEM_GROUPING, given as a 4-byte integer
    // variant.
    if (IsSelf(child) && control && control->Kind() == ControlKind::GroupBox) {
      out->vt = VT_I4;
      out->lVal = ROLE_SYSTEM_GROUPING;
      return S_OK;
    }
    return standard_->get_accRole(child, out);
  }

  // The rest is the system's.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return standard_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** out) override {
    return standard_->GetTypeInfo(index, locale, out);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return standard_->GetIDsOfNames(iid, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argument) override {
    return standard_->Invoke(id, iid, locale, flags, params, result, exception, argument);
  }
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** out) override {
    return standard_->get_accParent(out);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* out) override {
    return standard_->get_accChildCount(out);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    return standard_->get_accChild(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
    return standard_->get_accValue(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
    return standard_->get_accState(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override {
    return standard_->get_accHelp(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override {
    return standard_->get_accKeyboardShortcut(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
    return standard_->get_accFocus(out);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
    return standard_->get_accSelection(out);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
    return standard_->get_accDefaultAction(child, out);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    return standard_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* out) override {
    return standard_->accNavigate(direction, start, out);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* out) override {
    return standard_->accHitTest(x, y, out);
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

 private:
  // Releases the one reference to the system's object that the constructor took over.
  ~ControlAccessible() { standard_->Release(); }
  HWND hwnd_;
  IAccessible* standard_;
  LONG references_ = 1;
};

}  // namespace

bool AnswerAccessibleObject(HWND hwnd, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Only the client area's object is replaced; the frame and other object identifiers keep the
  // system's answer.
  if (static_cast<LONG>(lParam) != OBJID_CLIENT) return false;
  const TControl* control = ControlOf(hwnd);
  if (!control || !HasOwnAnswer(*control)) return false;
  // Handing the object to another process goes through COM on this thread.
  static const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  (void)com;
  // The system's object supplies everything the wrapper does not answer itself; without it the
  // question is left to the system.
  IAccessible* standard = nullptr;
  if (FAILED(::CreateStdAccessibleObject(hwnd, OBJID_CLIENT, kIAccessible,
                                         reinterpret_cast<void**>(&standard))))
    return false;
  auto* object = new ControlAccessible(hwnd, standard);
  // LresultFromObject takes its own reference for the asking process; the Release below drops the
  // creator's, so the object lives as long as the screen reader keeps it.
  result = ::LresultFromObject(kIAccessible, wParam, object);
  object->Release();
  // A failed hand-over gives a negative error code, reported as not answered so that the system
  // answers.
  return result > 0;
}

// Raised on the client object itself, the same object that AnswerAccessibleObject serves.
void NotifyDescriptionChanged(HWND hwnd) {
  ::NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, hwnd, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace zk::win32
