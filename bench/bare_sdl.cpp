// SPDX-License-Identifier: MIT
// The floor the desktop game is measured against: a window, a renderer, clear and
// present, nothing else. Prints the same report lines as `mirudan --bench`.
//
//   mirudan-bare [--size WxH] [--frames N] [--mixer] [--msaa] [--software] [--paced]
//                [--idle SECONDS]
//
// --paced draws one frame per tick of 60 a second and sleeps in between, in the same
// wait as the game's loop; --idle presents once, then only wakes for each tick (nothing
// changes, nothing is drawn) and reports its CPU per second.

#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "tick_wait.hpp"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The bench passes the time it started us at, in ns since the epoch.
double sinceSpawnMs() {
    const char* t0 = std::getenv("MIRUDAN_BENCH_T0");
    if (!t0) return -1;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec) -
            std::strtod(t0, nullptr)) /
           1e6;
}

}  // namespace

int main(int argc, char** argv) {
    int width = 640, height = 960, frames = 600;
    bool mixer = false, msaa = false, software = false, paced = false;
    double idleSeconds = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) {
                std::fprintf(stderr, "mirudan-bare: --size wants WxH, got '%s'\n", argv[i]);
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--mixer")) {
            mixer = true;
        } else if (!std::strcmp(argv[i], "--msaa")) {
            msaa = true;
        } else if (!std::strcmp(argv[i], "--software")) {
            software = true;
        } else if (!std::strcmp(argv[i], "--paced")) {
            paced = true;
        } else if (!std::strcmp(argv[i], "--idle") && i + 1 < argc) {
            idleSeconds = std::atof(argv[++i]);
            paced = true;
        } else {
            std::fprintf(stderr, "mirudan-bare: unknown argument '%s'\n", argv[i]);
            return 2;
        }
    }
    if (SDL_Init(SDL_INIT_VIDEO | (mixer ? SDL_INIT_AUDIO : 0)) != 0) {
        std::fprintf(stderr, "mirudan-bare: %s\n", SDL_GetError());
        return 1;
    }
    if (mixer && Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0)
        std::fprintf(stderr, "mirudan-bare: no audio: %s\n", Mix_GetError());
    if (software) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (msaa) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 4);
    }
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          width, height, msaa ? SDL_WINDOW_OPENGL : 0);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1,
                                    software ? SDL_RENDERER_SOFTWARE
                                             : SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)
               : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "mirudan-bare: %s\n", SDL_GetError());
        return 1;
    }
    double cpuStart = 0;
    const Uint64 tick = SDL_GetPerformanceFrequency() / 60;
    Uint64 next = SDL_GetPerformanceCounter();
    if (idleSeconds > 0) frames = 1 + static_cast<int>(idleSeconds * 60);
    platform::sdl::EventWait wait(window);
    for (int frame = 0; frame < frames; ++frame) {
        SDL_Event event;
        if (paced && frame > 0) {
            next += tick;
            while (wait.until(next, event)) {
                if (event.type == SDL_QUIT) frames = frame;
            }
        }
        while (wait.next(event)) {
            if (event.type == SDL_QUIT) frames = frame;
        }
        if (idleSeconds <= 0 || frame == 0) {
            SDL_SetRenderDrawColor(renderer, 40, 40, 48, 255);
            SDL_RenderClear(renderer);
            SDL_RenderPresent(renderer);
        }
        if (frame == 0) {
            std::printf("first-present-ms %.1f\n", sinceSpawnMs());
            std::fflush(stdout);
            cpuStart = cpuSeconds();
        }
    }
    if (idleSeconds > 0)
        std::printf("idle-cpu-ms-per-s %.1f\n", (cpuSeconds() - cpuStart) * 1e3 / idleSeconds);
    else if (frames > 1)
        std::printf("cpu-per-frame-us %.1f\n", (cpuSeconds() - cpuStart) * 1e6 / (frames - 1));
    std::fflush(stdout);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    if (mixer) Mix_CloseAudio();
    SDL_Quit();
    return 0;
}
