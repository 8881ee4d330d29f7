#include "varnholt/platform/sim/sim_qq.hpp"

#include <algorithm>

namespace varnholt::platform::sim {

namespace {

constexpr const char* QQ_CLASS = "TXGuiFoundation";
constexpr std::int64_t ROW_PITCH = 60;

// The texts QQ shows on a card of each kind; only "person" and "group" carry markers.
std::vector<std::string> card_texts(const std::string& kind) {
  if (kind == "person") return {"昵称", "加为好友"};
  if (kind == "group") return {"群介绍", "申请加群"};
  return {"资料"};
}

bool inside(const Rect& rect, std::int64_t x, std::int64_t y) {
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

}  // namespace

SimQQ::SimQQ(SimDesktop& sim, std::int64_t pid, Rect rect) : _sim(sim), _pid(pid) {
  _main = _sim.add_window(Node{.name = "main", .text = "QQ", .class_name = QQ_CLASS, .rect = rect, .pid = pid});
  _search = _sim.add_child(*_main, Node{.name = "search",
                                        .kind = ControlKind::Edit,
                                        .class_name = "Edit",
                                        .rect = {rect.left + 10, rect.top + 120, rect.right - 10, rect.top + 150}});
  _search->on_text_changed = [this] { _on_search_changed(); };
  _result_list =
      _sim.add_child(*_main, Node{.name = "results", .rect = {rect.left, rect.top + 190, rect.right, rect.bottom}});
  _sim.on_pointer_move = [this](std::int64_t x, std::int64_t y) { _hover(x, y); };
}

void SimQQ::results_for(const std::string& qq, SimResults results) { _results[qq] = std::move(results); }

void SimQQ::_on_search_changed() {
  // QQ drops its list as soon as the box changes and lists anew a while after the typing stops; a cleared
  // box may keep the previous rows for a moment.
  int serial = ++_search_serial;
  std::string text = _search->text;
  std::vector<std::shared_ptr<Node>> previous;
  for (auto& shown : _shown) {
    if (!shown.stale) previous.push_back(shown.node);
  }
  if (text.empty() && listing.stale_rows_s > 0) {
    for (auto& shown : _shown) shown.stale = true;
    _sim.at(_sim.now() + listing.stale_rows_s, [this, previous] { _drop_rows(previous); });
  } else {
    _drop_rows(previous);
  }
  if (text.empty()) return;
  auto found = _results.find(text);
  if (found == _results.end()) {
    if (listing.filters_as_typed) _show_rows(*_result_list, _rows_holding(text), "row", _main->rect.top + 200, false);
    return;
  }
  if (++_tries[text] <= found->second.ignored_tries) return;
  _sim.at(_sim.now() + found->second.delay_s, [this, serial, text] {
    if (serial != _search_serial) return;
    _show_rows(*_result_list, _results[text].rows, "row", _main->rect.top + 200, false);
  });
}

std::vector<SimRow> SimQQ::_rows_holding(const std::string& text) const {
  std::vector<SimRow> rows;
  for (const auto& [number, results] : _results) {
    for (const SimRow& row : results.rows) {
      bool listed = std::any_of(rows.begin(), rows.end(), [&](const SimRow& other) { return other.text == row.text; });
      if (!listed && row.text.find(text) != std::string::npos) rows.push_back(row);
    }
  }
  return rows;
}

void SimQQ::_drop_rows(const std::vector<std::shared_ptr<Node>>& rows) {
  for (const auto& row : rows) {
    if (row->gone) continue;
    _sim.remove(*_result_list, row);
    std::erase_if(_shown, [&](const ShownRow& shown) { return shown.node == row; });
  }
}

void SimQQ::_clear_rows(Node& parent, std::vector<std::shared_ptr<Node>>& rows) {
  for (auto& row : rows) _sim.remove(parent, row);
  rows.clear();
}

void SimQQ::_show_rows(Node& parent, const std::vector<SimRow>& rows, const std::string& prefix, std::int64_t first_top,
                       bool in_panel) {
  const Rect& area = parent.window->rect;
  for (size_t i = 0; i < rows.size(); ++i) {
    const SimRow& plan = rows[i];
    std::int64_t top = first_top + static_cast<std::int64_t>(i) * ROW_PITCH;
    auto node = _sim.add_child(parent, Node{.name = prefix + std::to_string(i + 1),
                                            .kind = ControlKind::ListItem,
                                            .text = plan.text,
                                            .rect = {area.left + 10, top, area.right - 10, top + plan.height}});
    if (in_panel) {
      if (plan.card) {
        SimCard card = *plan.card;
        node->on_double_click = [this, card] {
          if (card.opens) _sim.at(_sim.now() + card.delay_s, [this, card] { _open_card(card); });
        };
      }
      continue;
    }
    if (plan.find_panel) {
      auto panel = plan.find_panel;
      node->on_click = [this, panel] { _schedule_panel(panel); };
    }
    _shown.push_back(ShownRow{.node = node, .plan = plan});
  }
}

void SimQQ::_hover(std::int64_t x, std::int64_t y) {
  for (ShownRow& row : _shown) {
    bool hovered = inside(row.node->rect, x, y);
    if (!hovered) {
      ++row.hover_serial;
      if (row.button) {
        _sim.remove(*row.node, row.button);
        row.button = nullptr;
      }
      continue;
    }
    if (row.button || !row.plan.buttons) continue;
    int serial = ++row.hover_serial;
    int search = _search_serial;
    std::shared_ptr<Node> node = row.node;
    _sim.at(_sim.now() + row.plan.buttons_delay_s, [this, node, serial, search] {
      auto shown = std::find_if(_shown.begin(), _shown.end(), [&](const ShownRow& row) { return row.node == node; });
      if (search != _search_serial || shown == _shown.end()) return;
      ShownRow& row = *shown;
      if (row.hover_serial != serial || row.button) return;
      const Rect& r = row.node->rect;
      row.button = _sim.add_child(*row.node, Node{.name = row.node->name + ".button",
                                                  .kind = ControlKind::Button,
                                                  .text = "资料",
                                                  .rect = {r.right - 80, r.top + row.plan.button_top, r.right - 10,
                                                           r.bottom + row.plan.button_bottom}});
      if (row.plan.card) {
        SimCard card = *row.plan.card;
        row.button->on_click = [this, card] {
          if (card.opens) _sim.at(_sim.now() + card.delay_s, [this, card] { _open_card(card); });
        };
      }
    });
  }
}

void SimQQ::_open_card(const SimCard& card) {
  std::int64_t left = 500, top = 150;
  auto window = _sim.add_window(Node{.name = "card-" + std::to_string(_cards.size() + 1),
                                     .text = "资料卡",
                                     .class_name = QQ_CLASS,
                                     .rect = {left, top, left + card.width, top + card.height},
                                     .pid = card.pid.value_or(_pid),
                                     .ignores_close = card.ignores_close,
                                     .close_delay_s = card.close_delay_s,
                                     .image = card.image});
  std::vector<std::shared_ptr<Node>> texts;
  for (const std::string& text : card_texts(card.kind)) {
    texts.push_back(_sim.add_child(*window, Node{.name = window->name + ".text", .text = text, .class_name = ""}));
  }
  _cards.push_back(window);
  if (card.markers_vanish_after_s) {
    _sim.at(_sim.now() + *card.markers_vanish_after_s, [texts] {
      for (auto& text : texts) text->text = "资料";
    });
  }
}

void SimQQ::_schedule_panel(std::shared_ptr<SimFindPanel> panel) {
  // QQ reuses an open find panel for the next search instead of opening another window.
  for (auto& open : _panels) {
    if (!open->closed) {
      Node* window = open.get();
      _sim.at(_sim.now() + panel->results_delay_s, [this, window, panel] {
        if (!window->closed) _fill_panel(*window, *panel);
      });
      return;
    }
  }
  if (!panel->opens) return;
  _sim.at(_sim.now() + panel->delay_s, [this, panel] {
    Node& window = _open_find_panel_without_results(panel);
    Node* opened = &window;
    _sim.at(_sim.now() + panel->results_delay_s, [this, opened, panel] {
      if (!opened->closed) _fill_panel(*opened, *panel);
    });
  });
}

Node& SimQQ::_open_find_panel_without_results(const std::shared_ptr<SimFindPanel>& panel) {
  std::int64_t left = 450, top = 120;
  auto window = _sim.add_window(Node{.name = "find-" + std::to_string(_panels.size() + 1),
                                     .text = panel->title,
                                     .class_name = panel->class_name,
                                     .rect = {left, top, left + panel->width, top + panel->height},
                                     .pid = _pid});
  _panels.push_back(window);
  return *window;
}

Node& SimQQ::open_find_panel(std::shared_ptr<SimFindPanel> panel) {
  Node& window = _open_find_panel_without_results(panel);
  _fill_panel(window, *panel);
  return window;
}

void SimQQ::_fill_panel(Node& panel, const SimFindPanel& plan) {
  auto children = panel.children;
  _clear_rows(panel, children);
  if (plan.no_result) {
    _sim.add_child(panel, Node{.name = panel.name + ".message", .text = "没有搜索到相关结果"});
    return;
  }
  _show_rows(panel, plan.rows, panel.name + ".row", panel.rect.top + 100, true);
}

}  // namespace varnholt::platform::sim
