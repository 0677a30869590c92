#include "server/features/accessibility.hpp"

#include "ax/actions.hpp"
#include "ax/menus.hpp"
#include "hub/settings/settings.hpp"

namespace velnor::server {

using namespace protocol::client;

AccessibilityFeature::AccessibilityFeature(Session& session, ax::Services& ax)
    : session_(session),
      ax_(ax),
      shifts_(session.hub().channels().layout_shifts.subscribe()),
      attach_key_(ax::attach::Subscriber::of_session(ax.tracker().new_session_key())) {
  session.on<RequestAxTree>(std::bind_front(&AccessibilityFeature::on_tree_request, this));
  session.on<RequestAxAction>(std::bind_front(&AccessibilityFeature::on_action, this));
  session.on<RequestAxMenu>(std::bind_front(&AccessibilityFeature::on_menu_request, this));
  session.on<CloseAxMenu>(std::bind_front(&AccessibilityFeature::on_close_menu, this));
  session.on<RequestAttachTargets>(std::bind_front(&AccessibilityFeature::on_attach_targets_request, this));
  session.on<AttachBindings>(std::bind_front(&AccessibilityFeature::on_attach_bindings, this));
  session.watch(ax.tracker().updates(), std::bind_front(&AccessibilityFeature::on_attach_update, this));
  session.watch(session.hub().channels().layout_shifts, [this](const auto&) { send_shifts(); });
  session.watch(ax.snapshots().notices(), std::bind_front(&AccessibilityFeature::on_new_snapshot, this));
}

AccessibilityFeature::~AccessibilityFeature() { ax_.tracker().unbind(attach_key_); }

Task<> AccessibilityFeature::view_changed() {
  hold();
  co_return;
}

Task<> AccessibilityFeature::release(std::string, bool) {
  ax_source_.reset();
  attach_source_.reset();
  ax_.tracker().unbind(attach_key_);
  hold();
  co_return;
}

bool AccessibilityFeature::permitted() const {
  return session_.hub().settings().is_accessibility_tree_enabled() && session_.permits_about(protocol::Resource::input);
}

bool AccessibilityFeature::may_attach() const { return session_.permits_about(protocol::Resource::drawing); }

void AccessibilityFeature::hold() {
  const auto hold_one = [this](std::optional<std::string> wanted, std::optional<std::string>& held,
                               ax::Interest& interest) {
    if (wanted == std::exchange(held, wanted)) return;
    interest = wanted ? ax_.snapshots().watch(*wanted) : ax::Interest();
  };
  hold_one(follows_viewed() ? ax_source_ : std::nullopt, held_source_, interest_);
  hold_one(attaches_viewed() ? attach_source_ : std::nullopt, attach_held_, attach_interest_);
}

void AccessibilityFeature::send_shifts() {
  while (const auto item = shifts_.try_recv()) {
    const auto* const shifts = std::get_if<std::vector<hub::WindowShift>>(&*item);
    if (shifts == nullptr) continue;
    const bool for_tree = follows_viewed() && permitted();
    if (!for_tree && !(attaches_viewed() && may_attach())) continue;
    protocol::host::LayoutShift message{*session_.viewed(), {}};
    for (const auto& [window, dx, dy] : *shifts) message.shifts.emplace_back(window, dx, dy);
    session_.send(message);
  }
}

void AccessibilityFeature::send_tree(const std::string& source, ax::SnapshotPtr snapshot) {
  send_shifts();  // After a tree that already includes it, a shift would move the client's frames twice.
  const auto rect = ax_.desktop().geometry.source_rect(source);
  session_.send(protocol::host::AxTree{source, rect.transform(&Rect::to_array), snapshot->tree});
  sent_ = {source, std::move(snapshot)};
}

bool AccessibilityFeature::was_sent(const std::string& source, const ax::Snapshot& snapshot) const {
  return sent_.snapshot && sent_.source == source && sent_.snapshot->tree == snapshot.tree;
}

Task<> AccessibilityFeature::on_tree_request(RequestAxTree request) {
  if (!permitted()) co_return;
  const std::string& source = ax_source_.emplace(std::move(request.source_id));
  hold();
  const auto snapshot = co_await session_.offload([&] {
    ax_.arrangement().in_use();
    // Nothing keeps an unwatched snapshot fresh, and an application that didn't answer may do so now.
    const auto cached = ax_.snapshots().valid(source);
    const bool doubtful = cached && (!held_source_ || !cached->tree);
    return doubtful ? ax_.snapshots().refetch(source) : ax_.snapshots().current(source);
  });
  // A right taken away during the read is taken away from what it read too.
  if (permitted()) send_tree(source, snapshot);
}

Task<> AccessibilityFeature::on_new_snapshot(std::optional<std::string> source) {
  const auto viewed = session_.viewed();
  if (!viewed || (source && source != viewed)) co_return;
  if (follows_viewed() && permitted()) {
    const auto snapshot = co_await session_.offload([this] {
      ax_.arrangement().in_use();
      return ax_.snapshots().current(*ax_source_);
    });
    if (permitted() && !was_sent(*ax_source_, *snapshot)) send_tree(*ax_source_, snapshot);
  }
  if (attaches_viewed() && may_attach()) co_await send_attach_targets(*attach_source_, false);
}

Task<> AccessibilityFeature::send_attach_targets(std::string source, bool refetch) {
  auto targets = co_await session_.offload([&] { return ax_.attach().read_targets(source, refetch); });
  if (!may_attach()) co_return;
  const auto rect = ax_.desktop().geometry.source_rect(source);
  session_.send(protocol::host::AttachTargets{source, rect.transform(&Rect::to_array), std::move(targets.root),
                                              targets.ax_ready});
}

Task<> AccessibilityFeature::on_attach_targets_request(RequestAttachTargets request) {
  if (!may_attach()) co_return;
  attach_source_ = request.source_id;
  hold();
  co_await send_attach_targets(std::move(request.source_id), true);
}

Task<> AccessibilityFeature::on_action(RequestAxAction request) {
  // Taking a missing value for an empty one would wipe the field.
  if (!permitted() || (request.action == protocol::AxActionKind::set_value && !request.value)) co_return;
  co_await session_.offload([&] {
    ax::activate_node(ax_.desktop(), request.source_id, request.node_id, {request.action, request.value.value_or("")});
  });
  ax_.snapshots().content_changed(request.source_id);  // Not every application announces its changes.
}

Task<> AccessibilityFeature::on_menu_request(RequestAxMenu request) {
  if (!permitted()) co_return;
  auto menu =
      co_await session_.offload([&] { return ax::menu_snapshot(ax_.desktop(), request.source_id, request.node_id); });
  session_.send(protocol::host::AxMenu{request.source_id, request.node_id, std::move(menu)});
}

Task<> AccessibilityFeature::on_close_menu(CloseAxMenu request) {
  if (!permitted()) co_return;
  co_await session_.offload([&] { ax::close_menu(ax_.desktop(), request.source_id, request.node_id); });
}

Task<> AccessibilityFeature::on_attach_bindings(AttachBindings request) {
  if (!may_attach()) co_return;
  constexpr std::size_t kMaxIds = 64;
  if (request.ids.size() > kMaxIds) request.ids.resize(kMaxIds);
  attach_source_ = request.source_id;
  hold();
  ax_.tracker().bind(attach_key_, std::move(request.source_id), std::move(request.ids));
}

Task<> AccessibilityFeature::on_attach_update(std::optional<ax::attach::Update> update) {
  if (!update || !attaches_viewed() || update->source != attach_source_ || !may_attach()) co_return;
  session_.send(protocol::host::AttachPoses{update->source, std::move(update->poses), std::move(update->gone)},
                protocol::Channel::sync);
}

}  // namespace velnor::server
