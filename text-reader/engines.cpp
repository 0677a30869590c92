// Text recognition with Tesseract's LSTM engine. A screen's text is small for it, so each picture is read at twice its
// size, as sparse text with Sauvola's thresholding, and the boxes are brought back to the picture's pixels. A picture
// is read in bands that overlap, several at once, each line kept by the one band whose own part holds its centre: a
// screen full of text takes seconds on one core, and Tesseract refuses a side longer than 32,767 pixels anyway. Read as
// scattered text, a terminal's or a table's line comes in pieces, its columns and its short words each a line of its
// own and read out of context: a line of three such pieces or more is read again whole, as one line.

#include "engines.hpp"

#include <dlfcn.h>
#include <tesseract/capi.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "base/thread.hpp"
#include "base/utility.hpp"
#include "platform/linux/text_recognition.hpp"

namespace velnor::text_reader {
namespace {

using platform::GreyPicture;
using platform::RecognitionError;
using platform::RecognizedLine;
using platform::TextBand;

constexpr std::uint32_t kLongestSide = 32767;
constexpr std::uint32_t kScale = 2;
constexpr std::size_t kLeastPiecesReadAgain = 3;
/// A line whose box comes this close to a band's edge, in pixels, is taken for one that the edge cuts.
constexpr std::int64_t kCutMargin = 2;
/// Each holds an engine of its own, about 30 MB, for as long as the reader lives.
constexpr std::uint32_t kMostReaders = 8;
/// What the picture claims to be, so that the engine's size rules hold and it doesn't guess.
constexpr int kResolution = 70;

struct EngineDeleter {
  void operator()(TessBaseAPI* engine) const { TessBaseAPIDelete(engine); }
};
using Engine = std::unique_ptr<TessBaseAPI, EngineDeleter>;

RecognitionError failed(std::string message) { return {RecognitionError::Kind::failed, std::move(message)}; }

/// Twice the size in both directions, each new pixel weighted 3 to 1 towards its nearest source pixel.
std::vector<std::uint8_t> doubled(const std::uint8_t* rows, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t wide = width * kScale;
  std::vector<std::uint8_t> across(std::size_t{wide} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* in = rows + std::size_t{y} * width;
    std::uint8_t* out = across.data() + std::size_t{y} * wide;
    for (std::uint32_t x = 0; x < width; ++x) {
      const int here = in[x];
      const int left = in[x > 0 ? x - 1 : 0];
      const int right = in[x + 1 < width ? x + 1 : x];
      out[2 * x] = static_cast<std::uint8_t>((3 * here + left + 2) / 4);
      out[2 * x + 1] = static_cast<std::uint8_t>((3 * here + right + 2) / 4);
    }
  }
  std::vector<std::uint8_t> both(std::size_t{wide} * height * kScale);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* here = across.data() + std::size_t{y} * wide;
    const std::uint8_t* above = across.data() + std::size_t{y > 0 ? y - 1 : 0} * wide;
    const std::uint8_t* below = across.data() + std::size_t{y + 1 < height ? y + 1 : y} * wide;
    std::uint8_t* upper = both.data() + std::size_t{2 * y} * wide;
    std::uint8_t* lower = upper + wide;
    for (std::uint32_t x = 0; x < wide; ++x) {
      upper[x] = static_cast<std::uint8_t>((3 * here[x] + above[x] + 2) / 4);
      lower[x] = static_cast<std::uint8_t>((3 * here[x] + below[x] + 2) / 4);
    }
  }
  return both;
}

// Debian builds the engine with OpenMP, whose threads spin on every core: with several engines at once they crowd each
// other out tenfold. With no active level allowed, every team has one thread, whatever the engine asks for. OpenMP's
// library comes in with the engine's, so it is looked up rather than linked.
void one_openmp_thread() {
  using SetLevels = void (*)(int);
  if (const auto set_levels = reinterpret_cast<SetLevels>(::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) {
    set_levels(0);
  }
}

std::uint32_t readers() { return std::clamp<std::uint32_t>(std::thread::hardware_concurrency() / 2, 1, kMostReaders); }

class TesseractEngines final : public platform::TextRecognizer {
 public:
  explicit TesseractEngines(std::optional<fs::path> data_folder) : data_folder_(std::move(data_folder)) {}

  Result<std::vector<RecognizedLine>, RecognitionError> recognize(const GreyPicture& picture,
                                                                  std::uint32_t min_height) override {
    if (picture.width == 0 || picture.height == 0 ||
        picture.bytes.size() != std::size_t{picture.width} * picture.height) {
      return std::unexpected(failed("the picture has no pixels to read"));
    }
    if (picture.width > kLongestSide / kScale) return std::unexpected(failed("the picture is too wide to read"));
    const std::vector<TextBand> bands = platform::text_bands(picture.height, kLongestSide / kScale, readers());

    // Bands are read a round of readers at a time; the calling thread reads the first of each round.
    std::vector<Result<std::vector<RecognizedLine>, RecognitionError>> read(bands.size());
    const std::size_t round = readers();
    for (std::size_t first = 0; first < bands.size(); first += round) {
      const std::size_t end = std::min(bands.size(), first + round);
      std::vector<std::jthread> helpers;
      for (std::size_t i = first + 1; i < end; ++i) {
        helpers.push_back(start_thread(
            "text-read", [&, i](std::stop_token) { read[i] = read_with_engine(picture, bands[i], min_height); }));
      }
      read[first] = read_with_engine(picture, bands[first], min_height);
      helpers.clear();
    }

    std::vector<RecognizedLine> lines;
    for (std::size_t i = 0; i < bands.size(); ++i) {
      if (!read[i]) return std::unexpected(std::move(read[i].error()));
    }
    for (std::size_t i = 0; i < bands.size(); ++i) {
      for (const auto& line : *read[i]) {
        const std::int64_t centre = line.y + line.height / 2;
        if (centre < bands[i].own_begin || centre >= bands[i].own_end) continue;
        // The engine reads a line differently in each band that holds it, as it lays each band out afresh: where the
        // next band read more of it with as much confidence, that read is kept.
        const RecognizedLine* best = &line;
        for (const std::size_t other : {i - 1, i + 1}) {
          if (other >= bands.size()) continue;
          for (const auto& again : *read[other]) {
            if (same_line(line, again) && surety(again) > surety(*best)) best = &again;
          }
        }
        lines.push_back(*best);
      }
    }
    return lines;
  }

 private:
  /// How much of a line was read with how much confidence: its characters, spaces aside, by its confidence.
  static float surety(const RecognizedLine& line) {
    const auto characters = std::ranges::count_if(line.text, [](char c) { return c != ' '; });
    return static_cast<float>(characters) * line.confidence;
  }

  /// Whether two reads of bands that overlap are of one line: each holds most of the other's box.
  static bool same_line(const RecognizedLine& a, const RecognizedLine& b) {
    const std::int64_t across = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const std::int64_t down = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return 2 * across > std::max(a.width, b.width) && 2 * down > std::max(a.height, b.height);
  }

  Result<Engine, RecognitionError> take() {
    {
      const std::lock_guard lock(mutex_);
      if (unavailable_) return std::unexpected(*unavailable_);
      if (!idle_.empty()) {
        Engine engine = std::move(idle_.back());
        idle_.pop_back();
        return engine;
      }
    }
    auto engine = start_engine();
    if (!engine && engine.error().kind == RecognitionError::Kind::unavailable) {
      // Said once on standard error by the engine, and not looked for again while this reader lives.
      const std::lock_guard lock(mutex_);
      unavailable_ = engine.error();
    }
    return engine;
  }

  void give_back(Engine engine) {
    const std::lock_guard lock(mutex_);
    idle_.push_back(std::move(engine));
  }

  Result<Engine, RecognitionError> start_engine() {
    Engine engine(TessBaseAPICreate());
    if (!engine) return std::unexpected(failed("the text engine could not start"));
    // The engine reports a missing language on standard error unless told to write elsewhere.
    std::string name = "debug_file";
    std::string value = "/dev/null";
    char* names[] = {name.data()};
    char* values[] = {value.data()};
    const std::string folder = data_folder_ ? data_folder_->string() : std::string();
    if (TessBaseAPIInit4(engine.get(), data_folder_ ? folder.c_str() : nullptr, "eng", tesseract::OEM_LSTM_ONLY,
                         nullptr, 0, names, values, 1, 0) != 0) {
      return std::unexpected(RecognitionError{RecognitionError::Kind::unavailable, "no trained data for English"});
    }
    TessBaseAPISetPageSegMode(engine.get(), tesseract::PSM_SPARSE_TEXT);
    TessBaseAPISetVariable(engine.get(), "thresholding_method", "2");
    TessBaseAPISetVariable(engine.get(), "tessedit_do_invert", "0");
    return engine;
  }

  Result<std::vector<RecognizedLine>, RecognitionError> read_with_engine(const GreyPicture& picture,
                                                                         const TextBand& band,
                                                                         std::uint32_t min_height) {
    one_openmp_thread();
    auto engine = take();
    if (!engine) return std::unexpected(engine.error());
    const ScopeExit kept([&] { give_back(std::move(*engine)); });
    return read_band(engine->get(), picture, band, min_height);
  }

  static Result<std::vector<RecognizedLine>, RecognitionError> read_band(TessBaseAPI* engine,
                                                                         const GreyPicture& picture,
                                                                         const TextBand& band,
                                                                         std::uint32_t min_height) {
    const std::uint32_t start = band.start;
    const std::uint32_t rows = band.end - start;
    // The engine reads dark text on a light ground only; its own inversion, which reads again inverted only a line
    // that it has found and read badly, stays off. Each band is turned by the thread that reads it.
    const std::vector<std::uint8_t> readable = platform::dark_text_on_light(
        {picture.width, rows,
         picture.bytes.subspan(std::size_t{start} * picture.width, std::size_t{rows} * picture.width)});
    const std::vector<std::uint8_t> big = doubled(readable.data(), picture.width, rows);
    const int wide = static_cast<int>(picture.width * kScale);
    TessBaseAPISetImage(engine, big.data(), wide, static_cast<int>(rows * kScale), 1, wide);
    TessBaseAPISetSourceResolution(engine, kResolution);
    const ScopeExit clear([&] { TessBaseAPIClear(engine); });
    if (TessBaseAPIRecognize(engine, nullptr) != 0) {
      return std::unexpected(failed("the engine could not read the picture"));
    }

    std::vector<std::vector<platform::ReadWord>> pieces = words_by_line(engine);
    std::vector<RecognizedLine> lines;
    for (const auto& group : platform::lines_side_by_side(pieces)) {
      const Box box = box_of(pieces, group);
      // Only a line in three pieces or more, as a terminal's or a table's row comes, high enough to be kept, and not
      // cut by the band's edge, is worth the time; two pieces are joined as they are.
      const bool cut = (box.top <= kCutMargin && start > 0) ||
                       (box.bottom + kCutMargin >= std::int64_t{rows} && band.end < picture.height);
      const bool worth = group.size() >= kLeastPiecesReadAgain && box.bottom - box.top >= min_height && !cut;
      std::vector<platform::ReadWord> words;
      if (worth) words = read_again(engine, box, wide, static_cast<int>(rows * kScale));
      if (words.empty()) {
        for (const std::size_t i : group) words.insert(words.end(), pieces[i].begin(), pieces[i].end());
      }
      if (auto line = platform::line_of_words(words)) {
        if (line->height >= min_height) {
          line->y += start;
          lines.push_back(std::move(*line));
        }
      }
    }
    return lines;
  }

  /// In pixels of the picture.
  struct Box {
    std::int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  };

  static Box box_of(const std::vector<std::vector<platform::ReadWord>>& pieces, const std::vector<std::size_t>& group) {
    Box box;
    for (const std::size_t i : group) {
      for (const auto& word : pieces[i]) {
        box.left = std::min(box.left, word.read.x);
        box.top = std::min(box.top, word.read.y);
        box.right = std::max(box.right, word.read.x + word.read.width);
        box.bottom = std::max(box.bottom, word.read.y + word.read.height);
      }
    }
    return box;
  }

  /// The words of what the engine has read, line by line, in pixels of the picture.
  static std::vector<std::vector<platform::ReadWord>> words_by_line(TessBaseAPI* engine) {
    std::vector<std::vector<platform::ReadWord>> lines;
    const std::unique_ptr<TessResultIterator, decltype(&TessResultIteratorDelete)> it(TessBaseAPIGetIterator(engine),
                                                                                      TessResultIteratorDelete);
    if (!it) return lines;
    // Word by word, so that what stands beside a line's text and was read as a word of it can be told from its text.
    constexpr auto kLevel = tesseract::RIL_WORD;
    do {
      const TessPageIterator* at = TessResultIteratorGetPageIteratorConst(it.get());
      if (lines.empty() || TessPageIteratorIsAtBeginningOf(at, tesseract::RIL_TEXTLINE)) lines.emplace_back();
      int left = 0, top = 0, right = 0, bottom = 0;
      if (!TessPageIteratorBoundingBox(at, kLevel, &left, &top, &right, &bottom)) continue;
      // No text where the iterator stands on no word, such as a picture's block.
      const std::unique_ptr<char, decltype(&TessDeleteText)> text(TessResultIteratorGetUTF8Text(it.get(), kLevel),
                                                                  TessDeleteText);
      if (!text) continue;
      const std::int64_t x0 = left / kScale;
      const std::int64_t y0 = top / kScale;
      const std::int64_t x1 = (right + kScale - 1) / kScale;
      const std::int64_t y1 = (bottom + kScale - 1) / kScale;
      const float confidence = std::clamp(TessResultIteratorConfidence(it.get(), kLevel) / 100.0f, 0.0f, 1.0f);
      lines.back().push_back({.read = {text.get(), x0, y0, x1 - x0, y1 - y0, confidence},
                              .in_dictionary = TessResultIteratorWordIsFromDictionary(it.get()) != 0});
    } while (TessResultIteratorNext(it.get(), kLevel));
    return lines;
  }

  /// The pieces of one line read again as a single line, so that each is read among its neighbours, as the engine
  /// reads best. None when the engine finds nothing there.
  static std::vector<platform::ReadWord> read_again(TessBaseAPI* engine, const Box& box, int wide, int high) {
    const auto [left, top, right, bottom] = box;
    // A margin of an eighth of the line's height, so that the engine sees the ground around it but not the lines above
    // and below.
    const std::int64_t margin = (bottom - top) * static_cast<std::int64_t>(kScale) / 8;
    const auto x0 = static_cast<int>(std::max<std::int64_t>(0, left * kScale - margin));
    const auto y0 = static_cast<int>(std::max<std::int64_t>(0, top * kScale - margin));
    const auto x1 = static_cast<int>(std::min<std::int64_t>(wide, right * kScale + margin));
    const auto y1 = static_cast<int>(std::min<std::int64_t>(high, bottom * kScale + margin));
    TessBaseAPISetPageSegMode(engine, tesseract::PSM_SINGLE_LINE);
    TessBaseAPISetRectangle(engine, x0, y0, x1 - x0, y1 - y0);
    const ScopeExit sparse([&] { TessBaseAPISetPageSegMode(engine, tesseract::PSM_SPARSE_TEXT); });
    if (TessBaseAPIRecognize(engine, nullptr) != 0) return {};
    std::vector<platform::ReadWord> words;
    for (auto& line : words_by_line(engine)) words.insert(words.end(), line.begin(), line.end());
    return words;
  }

  const std::optional<fs::path> data_folder_;
  std::mutex mutex_;
  std::vector<Engine> idle_;
  std::optional<RecognitionError> unavailable_;
};

}  // namespace

std::unique_ptr<platform::TextRecognizer> open_engines(std::optional<fs::path> data_folder) {
  return std::make_unique<TesseractEngines>(std::move(data_folder));
}

}  // namespace velnor::text_reader
