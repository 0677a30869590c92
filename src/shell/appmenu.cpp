#include "shell/appmenu.hpp"

namespace velnor::shell {

void install_menu_bar(platform::Shell& shell, std::function<bool()> take_quit) {
  using enum platform::StandardItem;
  constexpr platform::Separator kLine;
  const platform::MenuItem quit{"app-quit", "Quit Velnor", "CmdOrCtrl+Q"};
  shell.set_menu_bar({
      .menus =
          {
              {"Velnor", {about, kLine, services, kLine, hide, hide_others, kLine, quit}},
              {"File", {close_window}},
              {"Edit", {undo, redo, kLine, cut, copy, paste, select_all}},
              {"View", {full_screen}},
              {"Window", {minimize, zoom, kLine, close_window}},
              {"Help", {}},
          },
      .on_click =
          [&shell, quit, take_quit = std::move(take_quit)](const std::string& id) {
            if (id == quit.id && !(take_quit && take_quit())) shell.quit();
          },
  });
}

}  // namespace velnor::shell
