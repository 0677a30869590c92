# Writes the C++ file OUTPUT, which defines the function NAME: the files below FOLDER as a list of paths and contents.
# Run with "cmake -P".

file(GLOB_RECURSE paths RELATIVE ${FOLDER} ${FOLDER}/*)
foreach(path IN LISTS paths)
  file(READ ${FOLDER}/${path} hex HEX)
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
  string(APPEND entries "      {\"${path}\", \"${escaped}\"sv},\n")
endforeach()

file(WRITE ${OUTPUT} "#include \"shell/embedded.hpp\"

std::span<const velnor::platform::EmbeddedFile> ${NAME}() {
  using namespace std::string_view_literals;
  static constexpr platform::EmbeddedFile kFiles[] = {
${entries}  };
  return kFiles;
}
")
