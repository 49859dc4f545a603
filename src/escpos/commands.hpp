#pragma once
// The commands that take more than a line of code; each appends to the render state.

#include "escpos/render_state.hpp"

#include <nlohmann/json.hpp>

namespace tabro::escpos {

// "table": cells spread evenly over the line.
void render_table(const nlohmann::json& value, RenderState& state);

// "tableCustom": cells with their own width, alignment and style.
void render_table_custom(const nlohmann::json& value, RenderState& state);

// "qrcode" and "qrimage": a model 2 QR symbol of the text.
void render_qr(const nlohmann::json& value, RenderState& state);

// "barcode": a CODE128 symbol in code set B.
void render_barcode(const nlohmann::json& value, RenderState& state);

// "raw": bytes given as hexadecimal text or as an array of byte numbers.
void render_raw(const nlohmann::json& value, RenderState& state);

}  // namespace tabro::escpos
