// SPDX-License-Identifier: MIT
#pragma once

// The functions of web_glue.js, as the C++ side calls them. Strings are UTF-8; a
// returned char* was malloc'd by the glue and is the caller's to free.

#include <cstdint>

extern "C" {
void mirudan_web_start();
/// out: CSS width, CSS height, devicePixelRatio, screen width and height in pixels.
void mirudan_web_area(double* out);
void mirudan_web_canvas_size(int width, int height, double left, double top, double scale);
void mirudan_web_put(const std::uint8_t* rgba, int width, int height, int x, int y, int w, int h);
/// out: width, height, ascent of the returned alpha mask; `outline` pixels grow it all round.
std::uint8_t* mirudan_web_text_mask(const char* text, const char* family, int pixelSize, int bold,
                                    int outline, int* out);
int mirudan_web_play(const char* sound, double offsetMs, int loops, double id);
void mirudan_web_stop(double id);
void mirudan_web_volume(double volume);
void mirudan_web_ambient();
char* mirudan_web_store_get(const char* key);
char* mirudan_web_store_set(const char* key, const char* value);
int mirudan_web_store_has(const char* key);
void mirudan_web_view_create(double id);
void mirudan_web_view_attach(double id);
void mirudan_web_view_viewport(double id, int has, double x, double y, double w, double h);
void mirudan_web_view_load(double id, const char* url);
void mirudan_web_view_reload(double id);
void mirudan_web_view_dispose(double id);
void mirudan_web_open(const char* url);
char* mirudan_web_user_agent();
void mirudan_web_end();
}
