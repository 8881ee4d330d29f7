// The modal choice among several logged-in QQ main windows, opened from inside the event drain.
#include <algorithm>
#include <string>

#include "varnholt/gui.hpp"

namespace varnholt {

namespace {

constexpr std::size_t MAX_VISIBLE_LINES = 8;

std::string child(const char* parent, const char* name) { return std::string(parent) + "." + name; }

}  // namespace

std::optional<QQWindowInfo> CaptureApp::_select_window(const std::vector<QQWindowInfo>& candidates) {
  if (candidates.size() == 1) return candidates.front();
  TkInterp& tk = *_tk;
  _choice_candidates = candidates;
  _choice_selected.reset();
  const std::string dialog = choice_dialog;
  const std::string list = child(choice_dialog, "list");
  const std::string buttons = child(choice_dialog, "buttons");

  tk.call({"toplevel", dialog});
  tk.call({"wm", "title", dialog, "选择本次使用的 QQ 窗口"});
  tk.call({"wm", "transient", dialog, "."});
  tk.call({"wm", "resizable", dialog, 0, 0});

  tk.call({"ttk::label", child(choice_dialog, "prompt"), "-text", "检测到多个 QQ 窗口，请选择一个："});
  tk.call({"pack", child(choice_dialog, "prompt"), "-anchor", "w", "-padx", 12, "-pady", TclWord::list({12, 6})});

  const auto lines = static_cast<std::int64_t>(std::min(candidates.size(), MAX_VISIBLE_LINES));
  // Not tied to the desktop's text selection: selecting text in any other program would otherwise clear the
  // chosen line, and "确定" would then cancel the start.
  tk.call({"listbox", list, "-width", 62, "-height", lines, "-exportselection", 0});
  tk.call({"pack", list, "-fill", "x", "-padx", 12});
  for (const QQWindowInfo& candidate : candidates) tk.call({list, "insert", "end", candidate.label()});
  if (!candidates.empty()) tk.call({list, "selection", "set", 0});

  const TclWord close_dialog = TclWord::list({"destroy", dialog});
  tk.call({"ttk::frame", buttons});
  tk.call({"pack", buttons, "-fill", "x", "-padx", 12, "-pady", 12});
  tk.call({"ttk::button", child(buttons.c_str(), "cancel"), "-text", "取消", "-command", close_dialog});
  tk.call({"pack", child(buttons.c_str(), "cancel"), "-side", "right"});
  tk.call({"ttk::button", child(buttons.c_str(), "ok"), "-text", "确定", "-command", "varnholt_accept_window"});
  tk.call({"pack", child(buttons.c_str(), "ok"), "-side", "right", "-padx", TclWord::list({0, 8})});
  tk.call({"wm", "protocol", dialog, "WM_DELETE_WINDOW", close_dialog});

  // A grab needs a window on screen; a hidden main window keeps its transient dialog hidden too.
  if (tk.call({"winfo", "viewable", "."}) == "1") {
    tk.call({"tkwait", "visibility", dialog});
    tk.call({"grab", "set", dialog});
  }
  tk.call({"tkwait", "window", dialog});

  std::optional<QQWindowInfo> chosen = _choice_selected;
  _choice_candidates.clear();
  _choice_selected.reset();
  return chosen;
}

void CaptureApp::_accept_window() {
  const std::string list = child(choice_dialog, "list");
  std::vector<std::string> indexes = _tk->call_list({list, "curselection"});
  if (!indexes.empty()) {
    const std::size_t index = std::stoul(indexes.front());
    if (index < _choice_candidates.size()) _choice_selected = _choice_candidates[index];
  }
  _tk->call({"destroy", choice_dialog});
}

}  // namespace varnholt
