// Makes the progress clip of the progress dialog: a 32 x 32 animated GIF of twelve frames, a ring of dots
// whose bright head runs round with a fading tail, looping for ever. Qt plays no AVI clip, so the program
// ships this picture beside its executables instead of "progress.avi".
//
//   morvik-progressclip <output.gif>
//
// The frames are drawn here (anti-aliased dots over the dialog's usual face colour, the face colour itself
// transparent) and written with giflib.

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int Size = 32;
constexpr int Frames = 12;
constexpr int Dots = 12;
constexpr int DelayCentiseconds = 8;
constexpr double RingRadius = 11.0;
constexpr double DotRadius = 2.4;

struct Rgb {
    int r, g, b;
};
constexpr Rgb Face{0xF0, 0xF0, 0xF0}; // the dialog face the clip is drawn over
constexpr Rgb Ink{0x1E, 0x5A, 0xB4};  // the head dot
// Palette: index 0 is the transparent face; 1..Levels blend from the face to the ink.
constexpr int Levels = 63;

Rgb blend(double t) {
    auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return {mix(Face.r, Ink.r), mix(Face.g, Ink.g), mix(Face.b, Ink.b)};
}

// Share of the pixel (x, y) covered by a disc, from 4 x 4 samples.
double coverage(int x, int y, double cx, double cy, double r) {
    int inside = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            const double px = x + (sx + 0.5) / 4.0, py = y + (sy + 0.5) / 4.0;
            if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r) ++inside;
        }
    return inside / 16.0;
}

// One frame as palette indices: the dots of the ring, the head at position `frame`, each earlier dot paler.
std::vector<GifByteType> drawFrame(int frame) {
    std::vector<double> ink(Size * Size, 0.0);
    for (int d = 0; d < Dots; ++d) {
        const double angle = 2.0 * std::numbers::pi * d / Dots - std::numbers::pi / 2.0;
        const double cx = Size / 2.0 + RingRadius * std::cos(angle);
        const double cy = Size / 2.0 + RingRadius * std::sin(angle);
        const int behind = (frame - d + Dots) % Dots; // 0 = the head
        const double strength = std::max(0.18, 1.0 - behind * 0.11);
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const double c = coverage(x, y, cx, cy, DotRadius);
                if (c > 0) ink[y * Size + x] = std::max(ink[y * Size + x], c * strength);
            }
    }
    std::vector<GifByteType> pixels(Size * Size);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = ink[i] <= 0.0 ? 0 : static_cast<GifByteType>(1 + std::lround(ink[i] * (Levels - 1)));
    return pixels;
}

bool fail(const char* what, int code) {
    std::fprintf(stderr, "morvik-progressclip: %s: %s\n", what, GifErrorString(code));
    return false;
}

bool writeClip(const std::string& path) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif) return fail("cannot create the file", error);

    GifColorType colours[64];
    colours[0] = {static_cast<GifByteType>(Face.r), static_cast<GifByteType>(Face.g),
                  static_cast<GifByteType>(Face.b)};
    for (int i = 1; i <= Levels; ++i) {
        const Rgb c = blend(static_cast<double>(i - 1) / (Levels - 1));
        colours[i] = {static_cast<GifByteType>(c.r), static_cast<GifByteType>(c.g),
                      static_cast<GifByteType>(c.b)};
    }
    ColorMapObject* map = GifMakeMapObject(64, colours);
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, Size, Size, 8, 0, map) == GIF_OK;

    // Loop for ever (the NETSCAPE2.0 application extension, repeat count 0).
    if (ok) {
        static const GifByteType netscape[] = "NETSCAPE2.0";
        static const GifByteType loop[] = {1, 0, 0};
        ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(gif, 11, netscape) == GIF_OK &&
             EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    for (int f = 0; ok && f < Frames; ++f) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_BACKGROUND; // the transparent face of a frame must not show the one before
        gcb.UserInputFlag = false;
        gcb.DelayTime = DelayCentiseconds;
        gcb.TransparentColor = 0;
        GifByteType ext[4];
        const std::size_t len = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, Size, Size, false, nullptr) == GIF_OK;
        std::vector<GifByteType> pixels = drawFrame(f);
        for (int y = 0; ok && y < Size; ++y)
            ok = EGifPutLine(gif, pixels.data() + y * Size, Size) == GIF_OK;
    }
    const int writeError = gif->Error;
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) != GIF_OK) return fail("cannot write the file", error);
    if (!ok) return fail("cannot write the file", writeError);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: morvik-progressclip <output.gif>\n");
        return 2;
    }
    // Written beside the target and moved in place, so that a failed run leaves no half-written clip.
    const std::string target = argv[1];
    const std::string temporary = target + ".part";
    if (!writeClip(temporary)) {
        std::remove(temporary.c_str());
        return 1;
    }
    // giflib creates the file for its owner only; the clip is read by every user of the installation.
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(
        temporary,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read, ec);
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::perror("morvik-progressclip");
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
