#pragma once

#include "platform/linux/atspi/directory.hpp"
#include "platform/linux/atspi/reader.hpp"

namespace velnor::platform::atspi {

class Application final : public AxApplication {
 public:
  Application(std::shared_ptr<Directory> directory, std::vector<AxElement> roots, Exchange exchange)
      : directory_(std::move(directory)), roots_(std::move(roots)), exchange_(std::move(exchange)) {}

  void set_timeout(Duration timeout) override { exchange_.set_timeout(timeout); }
  void set_scale(double scale) override { reader_.set_scale(scale); }

  // application.cpp
  std::vector<AxElement> windows() override;
  std::vector<AxInfo> inspect_all(std::span<const AxElement> elements, AxDetail detail) override;
  std::vector<AxFrameRead> frames(std::span<const AxElement> elements) override { return reader_.frames(elements); }
  std::vector<std::string> dom_identifiers(std::span<const AxElement> elements) override;
  std::optional<AxElement> parent(const AxElement& element) override { return reader_.parent(element); }
  std::optional<AxElement> child_at(const AxElement& element, std::size_t index) override;
  std::vector<std::optional<AxElement>> children_at(std::span<const AxChild> wanted) override {
    return reader_.children_at(wanted);
  }
  std::vector<AxChild> visible_children(const AxElement& element) override;
  std::optional<AxElement> focused_element(const AxElement& window) override;
  std::optional<AxElement> menu_bar(const AxElement& window) override;
  std::optional<std::string> document_url(const AxElement& window) override;

  // acting.cpp
  Result<> perform(const AxElement& element, std::string_view action) override;
  Result<> set_value(const AxElement& element, const AxValue& value) override;
  Result<> set_expanded(const AxElement& element, bool expanded) override;
  Result<> set_selected(const AxElement& element) override;
  Result<> set_focused(const AxElement& element) override;
  std::optional<TextRange> selected_range(const AxElement& element) override;
  std::optional<std::string> read_text(const AxElement& element, TextRange range) override;
  Result<> replace_text(const AxElement& element, TextRange range, std::string_view text) override;

 private:
  std::optional<AxElement> window_of(AxElement element);
  bool is_in_web_page(AxElement element);
  bool is_in_active_window(const AxElement& element);
  std::optional<AxElement> search_for_focus(const AxElement& window);
  std::optional<std::size_t> text_property(const AxElement& element, const char* name);

  /// A method that answers whether it succeeded.
  Result<> command(const AxElement& element, const Method& method, GVariant* arguments = nullptr);
  Result<> write_number(const Object& object, double value);
  Result<> cancel_menu(const Object& menu);

  std::shared_ptr<Directory> directory_;
  std::vector<AxElement> roots_;
  Exchange exchange_;
  Reader reader_{exchange_};
};

}  // namespace velnor::platform::atspi
