/*
 * Decodes and scales pictures through the Windows Imaging Component, exchanging premultiplied
 * 32-bit pixels with it. Each call creates its own factory, builds a chain of WIC objects held by
 * ComRef, and lets copy_out pull the result into a Picture. COM must already be initialised for
 * the calling thread, as nothing here does it. When WIC fails, decoding returns nothing, whereas
 * scaling falls back to picking nearest pixels.
 */
#include "ui/win32/picture.h"

#include <windows.h>
#include <wincodec.h>

namespace orvelle::ui::win32 {
namespace {

// Owns one COM reference and releases it at the end of the scope, so early returns need no
// cleanup. Copying is disabled because two holders would release the same reference twice.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (p_) p_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  // For out-parameters of creating calls. It doesn't release a pointer already held, so use it on
  // an empty ComRef only.
  T** put() { return &p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

bool make_factory(ComRef<IWICImagingFactory>& factory) {
  return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(factory.put())));
}

// Expects a source in 32bppPBGRA, whose bytes read as 0xAARRGGBB on little-endian Windows. On
// failure the output may already be resized and zeroed, so callers must not use it.
bool copy_out(IWICBitmapSource* source, Picture& out) {
  UINT width = 0, height = 0;
  // The side limit also keeps the byte count within UINT: 16384 × 16384 × 4 is 2^30.
  if (FAILED(source->GetSize(&width, &height)) || width == 0 || height == 0 || width > 16384 || height > 16384) {
    return false;
  }
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  return SUCCEEDED(source->CopyPixels(nullptr, width * 4, static_cast<UINT>(out.pixels.size() * 4),
                                      reinterpret_cast<BYTE*>(out.pixels.data())));
}

}  // namespace

std::optional<Picture> decode_picture(const std::string& bytes) {
  // Bounds the size so that the cast to DWORD below keeps its value.
  if (bytes.empty() || bytes.size() > 0x7fffffff) return std::nullopt;
  ComRef<IWICImagingFactory> factory;
  if (!make_factory(factory)) return std::nullopt;
  ComRef<IWICStream> stream;
  ComRef<IWICBitmapDecoder> decoder;
  ComRef<IWICBitmapFrameDecode> frame;
  ComRef<IWICFormatConverter> converter;
  // The || chain stops at the first failure, so each call sees only objects that earlier ones
  // created. The stream reads the caller's bytes in place without copying them, which works
  // because the pixels are copied out before this function returns.
  if (FAILED(factory->CreateStream(stream.put())) ||
      FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                          static_cast<DWORD>(bytes.size()))) ||
      FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.put())) ||
      FAILED(decoder->GetFrame(0, frame.put())) || FAILED(factory->CreateFormatConverter(converter.put())) ||
      FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom))) {
    return std::nullopt;
  }
  Picture picture;
  // WIC sources produce pixels on demand, so damaged image data may first show up as a failure
  // here.
  if (!copy_out(converter.get(), picture)) return std::nullopt;
  return picture;
}

Picture scale_picture(const Picture& picture, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  if (width == picture.width && height == picture.height) return picture;
  ComRef<IWICImagingFactory> factory;
  ComRef<IWICBitmap> bitmap;
  ComRef<IWICBitmapScaler> scaler;
  Picture scaled;
  // Any failing step leads to the fallback, which assigns scaled afresh and so discards whatever
  // copy_out left in it.
  if (make_factory(factory) &&
      SUCCEEDED(factory->CreateBitmapFromMemory(
          static_cast<UINT>(picture.width), static_cast<UINT>(picture.height), GUID_WICPixelFormat32bppPBGRA,
          static_cast<UINT>(picture.width) * 4, static_cast<UINT>(picture.pixels.size() * 4),
          reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(picture.pixels.data())), bitmap.put())) &&
      SUCCEEDED(factory->CreateBitmapScaler(scaler.put())) &&
      SUCCEEDED(scaler->Initialize(bitmap.get(), static_cast<UINT>(width), static_cast<UINT>(height),
                                   WICBitmapInterpolationModeFant)) &&
      copy_out(scaler.get(), scaled)) {
    return scaled;
  }
  // Without a scaler the nearest source pixel will do.
  scaled = {width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  // Integer division rounds down, so indices stay below the source size: shrinking 4 columns to 2
  // takes columns 0 and 2, and growing 2 to 4 takes 0, 0, 1, 1.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      scaled.pixels[static_cast<std::size_t>(y) * width + x] =
          picture.pixels[static_cast<std::size_t>(y * picture.height / height) * picture.width + x * picture.width / width];
    }
  }
  return scaled;
}

}  // namespace orvelle::ui::win32
