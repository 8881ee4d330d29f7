// A second program for the Windows backend's tests. Without arguments (as the process start runs it) it
// writes its working folder and argument count (UTF-8) to started.txt there and ends. With "window CLASS TITLE" it
// shows a popup window of that class and title until the window is closed, so that tests meet a window of
// another process. With "qq" it plays the QQ client for whole lookups (stand_in_qq below).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, message, w, l);
}

int show_window(const wchar_t* class_name, const wchar_t* title) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = class_name;
  RegisterClassExW(&window_class);
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, class_name, title, WS_POPUP | WS_VISIBLE, 300, 200, 320, 240,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return 2;
  // Never outlives a test run that forgot it.
  SetTimer(window, 1, 60000, [](HWND w, UINT, UINT_PTR, DWORD) { DestroyWindow(w); });
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

// The stand-in QQ: a main window titled "QQ" with its search box 120 pixels below its top; typing a known
// number lists its result row, a row shows its button while the pointer is on it, and the button opens the
// number's profile card. The entry "到查找面板找" opens the find panel instead, whose row opens a card on a
// double click. Cards and the panel close on WM_CLOSE. Windows of class "...ListItem" are list rows to the
// tests' scripted UI Automation; the search box takes the focus when that server asks.
namespace stand_in_qq {

constexpr const wchar_t* QQ_CLASS = L"TXGuiFoundation";
constexpr const wchar_t* ROW_CLASS = L"VarnholtListItem";
constexpr int ROW_PITCH = 60, ROW_HEIGHT = 56;

struct Listing {
  const wchar_t* number;
  const wchar_t* row_text;
  const wchar_t* card;  // "person" or "group"; nullptr for the find-panel entry
};
const Listing LISTINGS[] = {{L"10001", L"10001 张三", L"person"},
                            {L"20002", L"20002 测试群", L"group"},
                            {L"30003", L"到查找面板找 30003", nullptr}};
// What the find panel lists, and the card its row opens.
constexpr const wchar_t* PANEL_ROW = L"30003 李四";

HWND main_window = nullptr;
HWND search_box = nullptr;
std::vector<HWND> rows;
WNDPROC edit_procedure = nullptr;

HWND child(HWND parent, const wchar_t* class_name, const wchar_t* text, int x, int y, int width, int height) {
  return CreateWindowExW(0, class_name, text, WS_CHILD | WS_VISIBLE, x, y, width, height, parent, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

HWND top_level(const wchar_t* title, int x, int y, int width, int height) {
  return CreateWindowExW(WS_EX_TOOLWINDOW, QQ_CLASS, title, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, x, y, width,
                         height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void open_card(const std::wstring& kind) {
  HWND card = top_level(L"资料卡", 500, 150, 734, 534);
  bool person = kind == L"person";
  child(card, L"STATIC", person ? L"昵称" : L"群介绍", 20, 20, 200, 24);
  child(card, L"STATIC", person ? L"加为好友" : L"申请加群", 20, 60, 200, 24);
}

void open_find_panel() {
  HWND panel = top_level(L"查找", 450, 120, 600, 500);
  HWND row = child(panel, ROW_CLASS, PANEL_ROW, 10, 100, 580, ROW_HEIGHT);
  SetPropW(row, L"card", const_cast<wchar_t*>(L"person"));
}

void list_rows_for(const std::wstring& text) {
  for (HWND row : rows) DestroyWindow(row);
  rows.clear();
  for (const Listing& listing : LISTINGS) {
    if (text != listing.number) continue;
    HWND row = child(main_window, ROW_CLASS, listing.row_text, 10, 200 + static_cast<int>(rows.size()) * ROW_PITCH,
                     380, ROW_HEIGHT);
    if (listing.card != nullptr) SetPropW(row, L"card", const_cast<wchar_t*>(listing.card));
    SetPropW(row, L"main", reinterpret_cast<HANDLE>(1));
    rows.push_back(row);
  }
}

UINT focus_message() {
  static const UINT message = RegisterWindowMessageW(L"VarnholtScriptedUiaFocus");
  return message;
}

// QQ's box selects all on Ctrl+A, and takes the focus on the scripted server's request.
LRESULT CALLBACK search_procedure(HWND edit, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_CHAR && w == 0x01) {
    SendMessageW(edit, EM_SETSEL, 0, -1);
    return 0;
  }
  if (message == focus_message()) {
    SetFocus(edit);
    return 0;
  }
  return CallWindowProcW(edit_procedure, edit, message, w, l);
}

LRESULT CALLBACK row_procedure(HWND row, UINT message, WPARAM w, LPARAM l) {
  auto* card = static_cast<const wchar_t*>(GetPropW(row, L"card"));
  bool in_main = GetPropW(row, L"main") != nullptr;
  switch (message) {
    case WM_MOUSEMOVE: {
      // The row's button shows while the pointer is on a main-window row that opens a card.
      if (in_main && card != nullptr && GetWindow(row, GW_CHILD) == nullptr) {
        RECT rect;
        GetClientRect(row, &rect);
        child(row, L"BUTTON", L"资料", rect.right - 80, 10, 70, ROW_HEIGHT - 20);
      }
      return 0;
    }
    case WM_COMMAND:
      if (HIWORD(w) == BN_CLICKED && card != nullptr) open_card(card);
      return 0;
    case WM_LBUTTONDOWN:
      if (in_main && card == nullptr) open_find_panel();
      return 0;
    case WM_LBUTTONDBLCLK:
      if (!in_main && card != nullptr) open_card(card);
      return 0;
    case WM_GETDLGCODE:
      return 0;
    default:
      return DefWindowProcW(row, message, w, l);
  }
}

LRESULT CALLBACK qq_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_COMMAND && reinterpret_cast<HWND>(l) == search_box && HIWORD(w) == EN_CHANGE) {
    wchar_t text[64];
    int length = GetWindowTextW(search_box, text, 64);
    list_rows_for(std::wstring(text, static_cast<size_t>(length)));
    return 0;
  }
  if (message == WM_DESTROY && window == main_window) PostQuitMessage(0);
  return DefWindowProcW(window, message, w, l);
}

int run() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = qq_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = QQ_CLASS;
  RegisterClassExW(&window_class);
  window_class.lpfnWndProc = row_procedure;
  window_class.style = CS_DBLCLKS;
  window_class.lpszClassName = ROW_CLASS;
  RegisterClassExW(&window_class);

  main_window = top_level(L"QQ", 100, 100, 400, 800);
  if (main_window == nullptr) return 2;
  search_box = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 120, 380, 30,
                               main_window, nullptr, GetModuleHandleW(nullptr), nullptr);
  edit_procedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(search_box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(search_procedure)));
  // Never outlives a test run that forgot it.
  SetTimer(main_window, 1, 300000, [](HWND w, UINT, UINT_PTR, DWORD) { DestroyWindow(w); });
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

}  // namespace stand_in_qq

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring(argv[1]) == L"window") return show_window(argv[2], argv[3]);
  if (argc == 2 && std::wstring(argv[1]) == L"qq") return stand_in_qq::run();
  wchar_t folder[MAX_PATH * 4];
  DWORD length = GetCurrentDirectoryW(MAX_PATH * 4, folder);
  std::wstring line = std::wstring(folder, length) + L"|" + std::to_wstring(argc);
  std::string utf8(line.size() * 4, '\0');
  int bytes = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(),
                                  static_cast<int>(utf8.size()), nullptr, nullptr);
  FILE* out = _wfopen(L"started.txt", L"wb");
  if (out == nullptr) return 1;
  std::fwrite(utf8.data(), 1, static_cast<size_t>(bytes), out);
  std::fclose(out);
  return 0;
}
