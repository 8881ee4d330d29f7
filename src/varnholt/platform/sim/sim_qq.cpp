#include "varnholt/platform/sim/sim_qq.hpp"

namespace varnholt::platform::sim {

namespace {

constexpr const char* QQ_CLASS = "TXGuiFoundation";
constexpr std::int64_t ROW_HEIGHT = 56;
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

SimQQ::SimQQ(SimDesktop& sim, std::int64_t pid, Rect rect) : sim_(sim), pid_(pid) {
  main_ = sim_.add_window(Node{.name = "main", .text = "QQ", .class_name = QQ_CLASS, .rect = rect, .pid = pid});
  search_ = sim_.add_child(*main_, Node{.name = "search",
                                        .kind = ControlKind::Edit,
                                        .class_name = "Edit",
                                        .rect = {rect.left + 10, rect.top + 120, rect.right - 10, rect.top + 150}});
  search_->on_text_changed = [this] { on_search_changed(); };
  result_list_ =
      sim_.add_child(*main_, Node{.name = "results", .rect = {rect.left, rect.top + 190, rect.right, rect.bottom}});
  sim_.on_pointer_move = [this](std::int64_t x, std::int64_t y) { hover(x, y); };
}

void SimQQ::results_for(const std::string& qq, SimResults results) { results_[qq] = std::move(results); }

void SimQQ::on_search_changed() {
  // QQ drops its list as soon as the box changes and lists anew a while after the typing stops.
  int serial = ++search_serial_;
  std::vector<std::shared_ptr<Node>> rows;
  for (auto& shown : shown_) rows.push_back(shown.node);
  shown_.clear();
  clear_rows(*result_list_, rows);
  std::string text = search_->text;
  auto found = results_.find(text);
  if (text.empty() || found == results_.end()) return;
  if (++tries_[text] <= found->second.ignored_tries) return;
  sim_.at(sim_.now() + found->second.delay_s, [this, serial, text] {
    if (serial != search_serial_) return;
    show_rows(*result_list_, results_[text].rows, "row", main_->rect.top + 200, false);
  });
}

void SimQQ::clear_rows(Node& parent, std::vector<std::shared_ptr<Node>>& rows) {
  for (auto& row : rows) sim_.remove(parent, row);
  rows.clear();
}

void SimQQ::show_rows(Node& parent, const std::vector<SimRow>& rows, const std::string& prefix, std::int64_t first_top,
                      bool in_panel) {
  const Rect& area = parent.window->rect;
  for (size_t i = 0; i < rows.size(); ++i) {
    const SimRow& plan = rows[i];
    std::int64_t top = first_top + static_cast<std::int64_t>(i) * ROW_PITCH;
    auto node = sim_.add_child(parent, Node{.name = prefix + std::to_string(i + 1),
                                            .kind = ControlKind::ListItem,
                                            .text = plan.text,
                                            .rect = {area.left + 10, top, area.right - 10, top + ROW_HEIGHT}});
    if (in_panel) {
      if (plan.card) {
        SimCard card = *plan.card;
        node->on_double_click = [this, card] {
          if (card.opens) sim_.at(sim_.now() + card.delay_s, [this, card] { open_card(card); });
        };
      }
      continue;
    }
    if (plan.find_panel) {
      auto panel = plan.find_panel;
      node->on_click = [this, panel] { schedule_panel(panel); };
    }
    shown_.push_back(ShownRow{node, plan, nullptr, 0});
  }
}

void SimQQ::hover(std::int64_t x, std::int64_t y) {
  for (size_t i = 0; i < shown_.size(); ++i) {
    ShownRow& row = shown_[i];
    bool hovered = inside(row.node->rect, x, y);
    if (!hovered) {
      ++row.hover_serial;
      if (row.button) {
        sim_.remove(*row.node, row.button);
        row.button = nullptr;
      }
      continue;
    }
    if (row.button || !row.plan.buttons) continue;
    int serial = ++row.hover_serial;
    int search = search_serial_;
    sim_.at(sim_.now() + row.plan.buttons_delay_s, [this, i, serial, search] {
      if (search != search_serial_ || i >= shown_.size()) return;
      ShownRow& row = shown_[i];
      if (row.hover_serial != serial || row.button) return;
      const Rect& r = row.node->rect;
      row.button = sim_.add_child(*row.node, Node{.name = row.node->name + ".button",
                                                  .kind = ControlKind::Button,
                                                  .text = "资料",
                                                  .rect = {r.right - 80, r.top + row.plan.button_top, r.right - 10,
                                                           r.bottom + row.plan.button_bottom}});
      if (row.plan.card) {
        SimCard card = *row.plan.card;
        row.button->on_click = [this, card] {
          if (card.opens) sim_.at(sim_.now() + card.delay_s, [this, card] { open_card(card); });
        };
      }
    });
  }
}

void SimQQ::open_card(const SimCard& card) {
  std::int64_t left = 500, top = 150;
  auto window = sim_.add_window(Node{.name = "card-" + std::to_string(cards_.size() + 1),
                                     .text = "资料卡",
                                     .class_name = QQ_CLASS,
                                     .rect = {left, top, left + card.width, top + card.height},
                                     .pid = card.pid.value_or(pid_),
                                     .ignores_close = card.ignores_close,
                                     .image = card.image});
  std::vector<std::shared_ptr<Node>> texts;
  for (const std::string& text : card_texts(card.kind)) {
    texts.push_back(sim_.add_child(*window, Node{.name = window->name + ".text", .text = text, .class_name = ""}));
  }
  cards_.push_back(window);
  if (card.markers_vanish_after_s) {
    sim_.at(sim_.now() + *card.markers_vanish_after_s, [texts] {
      for (auto& text : texts) text->text = "资料";
    });
  }
}

void SimQQ::schedule_panel(std::shared_ptr<SimFindPanel> panel) {
  // QQ reuses an open find panel for the next search instead of opening another window.
  for (auto& open : panels_) {
    if (!open->closed) {
      Node* window = open.get();
      sim_.at(sim_.now() + panel->results_delay_s, [this, window, panel] {
        if (!window->closed) fill_panel(*window, *panel);
      });
      return;
    }
  }
  if (!panel->opens) return;
  sim_.at(sim_.now() + panel->delay_s, [this, panel] {
    Node& window = open_find_panel_without_results(panel);
    Node* opened = &window;
    sim_.at(sim_.now() + panel->results_delay_s, [this, opened, panel] {
      if (!opened->closed) fill_panel(*opened, *panel);
    });
  });
}

Node& SimQQ::open_find_panel_without_results(const std::shared_ptr<SimFindPanel>& panel) {
  std::int64_t left = 450, top = 120;
  auto window = sim_.add_window(Node{.name = "find-" + std::to_string(panels_.size() + 1),
                                     .text = panel->title,
                                     .class_name = panel->class_name,
                                     .rect = {left, top, left + panel->width, top + panel->height},
                                     .pid = pid_});
  panels_.push_back(window);
  return *window;
}

Node& SimQQ::open_find_panel(std::shared_ptr<SimFindPanel> panel) {
  Node& window = open_find_panel_without_results(panel);
  fill_panel(window, *panel);
  return window;
}

void SimQQ::fill_panel(Node& panel, const SimFindPanel& plan) {
  auto children = panel.children;
  clear_rows(panel, children);
  if (plan.no_result) {
    sim_.add_child(panel, Node{.name = panel.name + ".message", .text = "没有搜索到相关结果"});
    return;
  }
  show_rows(panel, plan.rows, panel.name + ".row", panel.rect.top + 100, true);
}

}  // namespace varnholt::platform::sim
