// Text recognition with Tesseract's LSTM engine. A screen's text is small for it, so each picture is read at twice its
// size, as sparse text with Sauvola's thresholding, and the boxes are brought back to the picture's pixels. A picture
// is read in bands that overlap, several at once, each line kept by the one band whose own part holds its centre: a
// screen full of text takes seconds on one core, and Tesseract refuses a side longer than 32,767 pixels anyway.
//
// The engine's library, with Leptonica and the image formats that it pulls in, is loaded on the first read through its
// C interface: a program that never reads text doesn't carry it.

#include <dlfcn.h>
#include <malloc.h>
#include <tesseract/capi.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "base/thread.hpp"
#include "base/utility.hpp"
#include "platform/linux/text_recognition.hpp"

namespace velnor::platform {
namespace {

constexpr std::uint32_t kLongestSide = 32767;
constexpr std::uint32_t kScale = 2;
/// Rows that two bands share, in the picture's pixels: a line lower than this is whole in one of them.
constexpr std::uint32_t kBandOverlap = 128;
/// A band's own rows are at least this many, so that a short picture is read in one go.
constexpr std::uint32_t kMinBandStep = 240;
constexpr std::uint32_t kMostReaders = 4;
/// What the picture claims to be, so that the engine's size rules hold and it doesn't guess.
constexpr int kResolution = 70;

/// The engine's entry points, found in its library once, by the first read.
struct Library {
  void* handle = nullptr;
  decltype(&TessBaseAPICreate) create = nullptr;
  decltype(&TessBaseAPIDelete) destroy = nullptr;
  decltype(&TessBaseAPIInit4) init = nullptr;
  decltype(&TessBaseAPISetPageSegMode) set_page_mode = nullptr;
  decltype(&TessBaseAPISetVariable) set_variable = nullptr;
  decltype(&TessBaseAPISetImage) set_image = nullptr;
  decltype(&TessBaseAPISetSourceResolution) set_resolution = nullptr;
  decltype(&TessBaseAPIRecognize) recognize = nullptr;
  decltype(&TessBaseAPIClear) clear = nullptr;
  decltype(&TessBaseAPIGetIterator) iterator = nullptr;
  decltype(&TessResultIteratorDelete) iterator_delete = nullptr;
  decltype(&TessResultIteratorGetPageIteratorConst) page_iterator = nullptr;
  decltype(&TessPageIteratorBoundingBox) bounding_box = nullptr;
  decltype(&TessResultIteratorGetUTF8Text) text = nullptr;
  decltype(&TessDeleteText) delete_text = nullptr;
  decltype(&TessResultIteratorConfidence) confidence = nullptr;
  decltype(&TessResultIteratorNext) next = nullptr;
  /// Present only where the engine was built with OpenMP, which brought its library in.
  void (*set_openmp_levels)(int) = nullptr;
};

template <typename Function>
bool find(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  return function != nullptr;
}

Result<Library, std::string> load_library() {
  Library library;
  for (const char* name : {"libtesseract.so.5", "libtesseract.so"}) {
    if ((library.handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
  }
  if (!library.handle) return std::unexpected(std::string("the text engine's library (libtesseract.so.5) is missing"));
  void* const h = library.handle;
  const bool whole =
      find(h, "TessBaseAPICreate", library.create) && find(h, "TessBaseAPIDelete", library.destroy) &&
      find(h, "TessBaseAPIInit4", library.init) && find(h, "TessBaseAPISetPageSegMode", library.set_page_mode) &&
      find(h, "TessBaseAPISetVariable", library.set_variable) && find(h, "TessBaseAPISetImage", library.set_image) &&
      find(h, "TessBaseAPISetSourceResolution", library.set_resolution) &&
      find(h, "TessBaseAPIRecognize", library.recognize) && find(h, "TessBaseAPIClear", library.clear) &&
      find(h, "TessBaseAPIGetIterator", library.iterator) &&
      find(h, "TessResultIteratorDelete", library.iterator_delete) &&
      find(h, "TessResultIteratorGetPageIteratorConst", library.page_iterator) &&
      find(h, "TessPageIteratorBoundingBox", library.bounding_box) &&
      find(h, "TessResultIteratorGetUTF8Text", library.text) && find(h, "TessDeleteText", library.delete_text) &&
      find(h, "TessResultIteratorConfidence", library.confidence) && find(h, "TessResultIteratorNext", library.next);
  if (!whole) {
    ::dlclose(h);
    return std::unexpected(std::string("the text engine's library lacks its C interface"));
  }
  // Searched in the engine's library and in those that it loaded, which the program's own scope doesn't see.
  find(h, "omp_set_max_active_levels", library.set_openmp_levels);
  return library;
}

/// Loaded once for the whole run, and kept: engines are made again whenever reading starts after a quiet spell.
const Result<Library, std::string>& library() {
  static const Result<Library, std::string> loaded = load_library();
  return loaded;
}

struct EngineDeleter {
  void operator()(TessBaseAPI* engine) const { library()->destroy(engine); }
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

/// A line's text without the line breaks that the engine ends it with.
std::string line_text(const char* text) {
  std::string kept = text ? text : "";
  while (!kept.empty() && kept.back() == '\n') kept.pop_back();
  return kept;
}

/// Debian builds the engine with OpenMP, whose threads spin on every core: with several engines at once they crowd
/// each other out tenfold. Bands are what is read in parallel here, so each reading thread runs OpenMP's parallel parts
/// by itself: with no active level allowed, every team has one thread, whatever the engine asks for.
void one_openmp_thread(const Library& library) {
  if (library.set_openmp_levels) library.set_openmp_levels(0);
}

std::uint32_t readers() { return std::clamp<std::uint32_t>(std::thread::hardware_concurrency() / 2, 1, kMostReaders); }

}  // namespace

std::vector<TextBand> text_bands(std::uint32_t height, std::uint32_t longest, std::uint32_t readers) {
  if (height <= longest && (readers <= 1 || height < 2 * kMinBandStep)) return {{0, height, 0, height}};
  const std::uint32_t span = height - std::min(height, kBandOverlap);
  const std::uint32_t needed = (span + (longest - kBandOverlap) - 1) / (longest - kBandOverlap);
  const std::uint32_t count = std::max({needed, std::min(readers, height / kMinBandStep), 1u});
  const std::uint32_t step = (span + count - 1) / count;
  std::vector<TextBand> bands;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t start = i * step;
    const bool last = i + 1 == count;
    const std::uint32_t end = last ? height : std::min(height, start + step + kBandOverlap);
    bands.push_back({start, end, i == 0 ? 0 : start + kBandOverlap / 2, last ? height : end - kBandOverlap / 2});
  }
  return bands;
}

namespace {

class TesseractRecognizer final : public TextRecognizer {
 public:
  TesseractRecognizer(std::optional<fs::path> data_folder, std::chrono::milliseconds keep_idle)
      : data_folder_(std::move(data_folder)), keep_idle_(keep_idle) {}

  ~TesseractRecognizer() override {
    std::jthread releaser;
    {
      const std::lock_guard lock(mutex_);
      releaser = std::move(releaser_);
    }
    releaser.request_stop();
  }

  Result<std::vector<RecognizedLine>, RecognitionError> recognize(const GreyPicture& picture,
                                                                  std::uint32_t min_height) override {
    if (picture.width == 0 || picture.height == 0 ||
        picture.bytes.size() != std::size_t{picture.width} * picture.height) {
      return std::unexpected(failed("the picture has no pixels to read"));
    }
    if (picture.width > kLongestSide / kScale) return std::unexpected(failed("the picture is too wide to read"));
    const std::vector<TextBand> bands = text_bands(picture.height, kLongestSide / kScale, readers());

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
      for (auto& line : *read[i]) {
        const std::int64_t centre = line.y + line.height / 2;
        if (centre >= bands[i].own_begin && centre < bands[i].own_end) lines.push_back(std::move(line));
      }
    }
    return lines;
  }

 private:
  Result<Engine, RecognitionError> take(const Library& library) {
    {
      const std::lock_guard lock(mutex_);
      ++in_use_;
      if (!idle_.empty()) {
        Engine engine = std::move(idle_.back());
        idle_.pop_back();
        return engine;
      }
    }
    auto engine = start_engine(library);
    if (!engine) {
      const std::lock_guard lock(mutex_);
      --in_use_;
    }
    return engine;
  }

  void give_back(Engine engine) {
    const std::lock_guard lock(mutex_);
    --in_use_;
    idle_.push_back(std::move(engine));
    last_read_ = std::chrono::steady_clock::now();
    if (!releaser_.joinable()) {
      try {
        releaser_ = start_thread("text-engines", [this](std::stop_token stop) { release_when_quiet(stop); });
      } catch (const std::system_error&) {
        // Without the thread the engines are kept, as they were before it.
      }
    }
    wake_.notify_one();
  }

  /// Each engine holds some 30 MB, and its scratch space, made again at every read, spreads through the heap. Text is
  /// read in bursts (a capture's bands, a crop page's boxes, one capture after another), so the engines go once no
  /// reading has needed them for a while, and what they held is handed back to the system.
  void release_when_quiet(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
      const bool quiet = in_use_ == 0 && !idle_.empty() && std::chrono::steady_clock::now() >= last_read_ + keep_idle_;
      if (!quiet) {
        if (in_use_ > 0 || idle_.empty()) {
          wake_.wait(lock, stop, [&] { return in_use_ == 0 && !idle_.empty(); });
        } else {
          const auto due = last_read_ + keep_idle_;
          wake_.wait_until(lock, stop, due, [&] { return last_read_ + keep_idle_ != due; });
        }
        continue;
      }
      std::vector<Engine> quiet_engines = std::move(idle_);
      idle_.clear();
      lock.unlock();
      quiet_engines.clear();
      ::malloc_trim(0);
      lock.lock();
    }
  }

  Result<Engine, RecognitionError> start_engine(const Library& library) {
    Engine engine(library.create());
    if (!engine) return std::unexpected(failed("the text engine could not start"));
    // The engine reports a missing language on standard error unless told to write elsewhere.
    std::string name = "debug_file";
    std::string value = "/dev/null";
    char* names[] = {name.data()};
    char* values[] = {value.data()};
    const std::string folder = data_folder_ ? data_folder_->string() : std::string();
    if (library.init(engine.get(), data_folder_ ? folder.c_str() : nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0,
                     names, values, 1, 0) != 0) {
      return std::unexpected(RecognitionError{RecognitionError::Kind::unavailable, "no trained data for English"});
    }
    library.set_page_mode(engine.get(), tesseract::PSM_SPARSE_TEXT);
    library.set_variable(engine.get(), "thresholding_method", "2");
    library.set_variable(engine.get(), "tessedit_do_invert", "0");
    return engine;
  }

  Result<std::vector<RecognizedLine>, RecognitionError> read_with_engine(const GreyPicture& picture,
                                                                         const TextBand& band,
                                                                         std::uint32_t min_height) {
    const auto& loaded = library();
    if (!loaded) return std::unexpected(RecognitionError{RecognitionError::Kind::unavailable, loaded.error()});
    one_openmp_thread(*loaded);
    auto engine = take(*loaded);
    if (!engine) return std::unexpected(engine.error());
    const ScopeExit kept([&] { give_back(std::move(*engine)); });
    return read_band(*loaded, engine->get(), picture, band.start, band.end, min_height);
  }

  static Result<std::vector<RecognizedLine>, RecognitionError> read_band(const Library& library, TessBaseAPI* engine,
                                                                         const GreyPicture& picture,
                                                                         std::uint32_t start, std::uint32_t end,
                                                                         std::uint32_t min_height) {
    const std::uint32_t rows = end - start;
    const std::vector<std::uint8_t> big =
        doubled(picture.bytes.data() + std::size_t{start} * picture.width, picture.width, rows);
    const int wide = static_cast<int>(picture.width * kScale);
    library.set_image(engine, big.data(), wide, static_cast<int>(rows * kScale), 1, wide);
    library.set_resolution(engine, kResolution);
    const ScopeExit clear([&] { library.clear(engine); });
    if (library.recognize(engine, nullptr) != 0)
      return std::unexpected(failed("the engine could not read the picture"));

    std::vector<RecognizedLine> lines;
    const std::unique_ptr<TessResultIterator, decltype(library.iterator_delete)> it(library.iterator(engine),
                                                                                    library.iterator_delete);
    if (!it) return lines;
    constexpr auto kLevel = tesseract::RIL_TEXTLINE;
    do {
      int left = 0, top = 0, right = 0, bottom = 0;
      if (!library.bounding_box(library.page_iterator(it.get()), kLevel, &left, &top, &right, &bottom)) continue;
      // No text where the iterator stands on no line, such as a picture's block.
      const std::unique_ptr<char, decltype(library.delete_text)> text(library.text(it.get(), kLevel),
                                                                      library.delete_text);
      if (!text) continue;
      const std::int64_t x0 = left / kScale;
      const std::int64_t y0 = top / kScale;
      const std::int64_t x1 = (right + kScale - 1) / kScale;
      const std::int64_t y1 = (bottom + kScale - 1) / kScale;
      if (y1 - y0 < min_height) continue;
      lines.push_back({.text = line_text(text.get()),
                       .x = x0,
                       .y = y0 + start,
                       .width = x1 - x0,
                       .height = y1 - y0,
                       .confidence = std::clamp(library.confidence(it.get(), kLevel) / 100.0f, 0.0f, 1.0f)});
    } while (library.next(it.get(), kLevel));
    return lines;
  }

  const std::optional<fs::path> data_folder_;
  const std::chrono::milliseconds keep_idle_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::vector<Engine> idle_;
  /// Engines taken by readings that have not ended.
  std::size_t in_use_ = 0;
  std::chrono::steady_clock::time_point last_read_;
  std::jthread releaser_;
};

}  // namespace

std::unique_ptr<TextRecognizer> open_text_recognizer(std::optional<fs::path> data_folder,
                                                     std::chrono::milliseconds keep_idle) {
  return std::make_unique<TesseractRecognizer>(std::move(data_folder), keep_idle);
}

}  // namespace velnor::platform
