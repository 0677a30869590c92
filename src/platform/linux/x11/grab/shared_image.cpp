#include "platform/linux/x11/grab/shared_image.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include <xcb/shm.h>

#include "base/unique_fd.hpp"

#include "platform/linux/x11/requests.hpp"

namespace velnor::platform::x11 {
namespace {

using ImageRequest = Request<xcb_shm_get_image_cookie_t, xcb_shm_get_image_reply_t, xcb_shm_get_image_reply>;

std::size_t size_of(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

}  // namespace

Result<std::unique_ptr<SharedImage>> SharedImage::create(Connection& x, int width, int height) {
  // An anonymous file: unlike a System V segment, nobody else can name it.
  UniqueFd file(memfd_create("velnor-screen", MFD_CLOEXEC));
  const std::size_t size = size_of(width, height);
  if (!file || ftruncate(file.get(), static_cast<off_t>(size)) != 0) return fail_errno("creating shared memory");
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
  if (memory == MAP_FAILED) return fail_errno("mapping shared memory");

  std::unique_ptr<SharedImage> image(new SharedImage(x, static_cast<std::uint8_t*>(memory), width, height));
  const auto attach = xcb_shm_attach_fd_checked(x.xcb(), image->segment_, file.release(), 0);
  const XPtr<xcb_generic_error_t, std::free> error(xcb_request_check(x.xcb(), attach));
  if (error) return fail("the X server refuses to share memory");
  return image;
}

SharedImage::SharedImage(Connection& x, std::uint8_t* pixels, int width, int height)
    : x_(x), segment_(xcb_generate_id(x.xcb())), pixels_(pixels), width_(width), height_(height) {}

SharedImage::~SharedImage() {
  xcb_shm_detach(x_.xcb(), segment_);
  munmap(pixels_, size_of(width_, height_));
}

bool SharedImage::read(Drawable drawable, int left, int top, Rows rows) {
  ImageRequest request(
      x_, xcb_shm_get_image(x_.xcb(), static_cast<xcb_drawable_t>(drawable), static_cast<std::int16_t>(left),
                            static_cast<std::int16_t>(top + rows.first), static_cast<std::uint16_t>(width_),
                            static_cast<std::uint16_t>(rows.count()), ~0U, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_,
                            static_cast<std::uint32_t>(size_of(width_, rows.first))));
  const auto* reply = request.reply();
  return reply != nullptr && reply->size == size_of(width_, rows.count());
}

}  // namespace velnor::platform::x11
