// The QQ client on the simulated desktop: a logged-in main window with its search box, result rows that
// appear a while after a number is typed, buttons on the hovered row, profile cards that open after a
// delay (or never), and the find panel with its rows or its no-result text. A test states what QQ does for
// a number in a few lines; test support only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varnholt/platform/sim/sim_desktop.hpp"

namespace varnholt::platform::sim {

// A profile card that a row opens. Its texts carry QQ's markers for its kind.
struct SimCard {
  std::string kind = "person";  // "person", "group" or "unknown" (no marker at all)
  double delay_s = 0.5;         // from the click (or double-click) to the open window
  bool opens = true;
  std::int64_t width = 734;
  std::int64_t height = 534;
  std::optional<std::int64_t> pid;               // another QQ process
  std::optional<RgbImage> image;                 // what a screen copy shows (a PNG via load_rgb_image)
  std::optional<double> markers_vanish_after_s;  // the card then reads as "unknown"
  bool ignores_close = false;
  double close_delay_s = 0.0;  // from the posted close to the closed window (QQ closes on its own time)
};

struct SimFindPanel;

// One entry of a result list.
struct SimRow {
  std::string text;
  bool buttons = true;                       // QQ shows buttons on the hovered row
  double buttons_delay_s = 0.3;              // from the hover to the buttons
  std::int64_t button_top = 10;              // the button's top below the row's top
  std::int64_t button_bottom = -10;          // the button's bottom relative to the row's bottom
  std::optional<SimCard> card;               // opened by the row's button (main window) or a double-click (find panel)
  std::shared_ptr<SimFindPanel> find_panel;  // opened by clicking the row itself
  std::int64_t height = 56;                  // rows stand 60 pixels apart whatever their height
};

struct SimFindPanel {
  double delay_s = 1.0;  // from the click on the entry to the open panel
  bool opens = true;
  double results_delay_s = 1.0;  // from the open panel to its rows or its message
  bool no_result = false;        // shows "没有搜索到相关结果"
  std::vector<SimRow> rows;
  std::string title = "查找";
  std::string class_name = "TXGuiFoundation";
  std::int64_t width = 600;
  std::int64_t height = 500;
};

// How QQ's result list follows the search box. The defaults keep it simple: the list empties when the box
// changes and shows a number's rows that number's delay after it was typed.
struct SimListing {
  // The list filters as characters arrive: a text typed so far that is not a number given to results_for
  // lists at once every such number's rows whose text holds it. Needs the desktop's keys_one_by_one.
  bool filters_as_typed = false;
  // A cleared box keeps the rows listed before for this long, beside any new rows.
  double stale_rows_s = 0.0;
};

// What QQ lists for one typed number.
struct SimResults {
  std::vector<SimRow> rows;
  double delay_s = 1.0;   // from the typing to the rows
  int ignored_tries = 0;  // typings of the number that QQ lists nothing for
};

class SimQQ {
 public:
  // A logged-in main window of process `pid` at `rect`, titled "QQ", its search box 120 pixels below its top.
  explicit SimQQ(SimDesktop& sim, std::int64_t pid = 4242, Rect rect = {100, 100, 400, 800});
  // The desktop's reactions refer to this object.
  SimQQ(const SimQQ&) = delete;
  SimQQ& operator=(const SimQQ&) = delete;

  void results_for(const std::string& qq, SimResults results);
  // Opens a find panel now, as an earlier lookup would have left it.
  Node& open_find_panel(std::shared_ptr<SimFindPanel> panel);

  std::int64_t handle() const { return _main->handle; }
  std::int64_t pid() const { return _pid; }
  Node& main_window() { return *_main; }
  Node& search_box() { return *_search; }
  // The profile cards opened so far, in opening order ("card-1", "card-2", ...).
  const std::vector<std::shared_ptr<Node>>& cards() const { return _cards; }
  const std::vector<std::shared_ptr<Node>>& panels() const { return _panels; }

  // How the result list follows the search box; takes effect at the box's next change.
  SimListing listing;

 private:
  void _on_search_changed();
  void _show_rows(Node& parent, const std::vector<SimRow>& rows, const std::string& prefix, std::int64_t first_top,
                  bool in_panel);
  void _clear_rows(Node& parent, std::vector<std::shared_ptr<Node>>& rows);
  // The rows of every number given to results_for whose text holds `text`, each text once.
  std::vector<SimRow> _rows_holding(const std::string& text) const;
  // Takes main-window rows out of the list; rows already gone are passed over.
  void _drop_rows(const std::vector<std::shared_ptr<Node>>& rows);
  void _hover(std::int64_t x, std::int64_t y);
  void _open_card(const SimCard& card);
  void _schedule_panel(std::shared_ptr<SimFindPanel> panel);
  Node& _open_find_panel_without_results(const std::shared_ptr<SimFindPanel>& panel);
  void _fill_panel(Node& panel, const SimFindPanel& plan);

  struct ShownRow {
    std::shared_ptr<Node> node;
    SimRow plan;
    std::shared_ptr<Node> button;
    int hover_serial = 0;
    bool stale = false;  // listed for an earlier text, going once its moment is over
  };

  SimDesktop& _sim;
  std::int64_t _pid;
  std::shared_ptr<Node> _main;
  std::shared_ptr<Node> _search;
  std::shared_ptr<Node> _result_list;
  std::map<std::string, SimResults> _results;
  std::map<std::string, int> _tries;
  std::vector<ShownRow> _shown;
  std::vector<std::shared_ptr<Node>> _cards;
  std::vector<std::shared_ptr<Node>> _panels;
  int _search_serial = 0;
};

}  // namespace varnholt::platform::sim
