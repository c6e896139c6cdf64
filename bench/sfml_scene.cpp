// The peer benchmark's scene through SFML 2.5: one sf::VertexArray of quads per frame from one
// sheet texture, or with "naive" one sf::Sprite draw per sprite; text as sf::Text objects whose
// strings change every frame.
#include <SFML/Graphics.hpp>

#include "bench/scene.h"

namespace {

// Each branch returns straight from Measure, so the font, textures and window are released by
// scope on every path. Vsync and the frame limit are both off so that frames are not throttled.
double Run(const bench::Options& o) {
    sf::RenderWindow window(sf::VideoMode(bench::kWidth, bench::kHeight), "sfml",
                            sf::Style::Titlebar | sf::Style::Close);
    window.setVerticalSyncEnabled(false);
    window.setFramerateLimit(0);
    // Drains all pending events; a close request makes the frame return false, and Measure then
    // returns 0.
    auto poll = [&] {
        sf::Event e;
        while (window.pollEvent(e))
            if (e.type == sf::Event::Closed) return false;
        return true;
    };
    if (o.text) {
        // The font is declared before the texts that point to it, so it outlives them.
        sf::Font font;
        if (!font.loadFromFile(bench::kFontFile)) return 0.0;
        const auto sets = bench::Texts();
        // The same 500 text objects are reused each frame. Only their strings and positions
        // change.
        std::vector<sf::Text> texts(bench::kStrings);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            texts[i].setFont(font);
            texts[i].setCharacterSize(bench::kFontPixels);
            texts[i].setFillColor(sf::Color::White);
        }
        return bench::Measure(o, [&](long frame) {
            if (!poll()) return false;
            window.clear(sf::Color::Black);
            const auto& set = sets[static_cast<std::size_t>(frame % bench::kTextSets)];
            for (std::size_t i = 0; i < set.size(); ++i) {
                // A new string makes sf::Text rebuild its glyph geometry when it is next drawn,
                // which is the cost this mode measures.
                texts[i].setString(set[i].text);
                texts[i].setPosition(static_cast<float>(set[i].x), static_cast<float>(set[i].y));
                window.draw(texts[i]);
            }
            window.display();
            return true;
        });
    }
    sf::Image image;
    // SheetRgba's R, G, B, A byte order is the layout sf::Image takes, and the image copies the
    // pixels before the temporary vector ends.
    image.create(bench::kSheetWidth, bench::kSheetHeight, bench::SheetRgba().data());
    sf::Texture sheet;
    if (!sheet.loadFromImage(image)) return 0.0;
    const auto sprites = bench::Sprites(o.count);
    // Returns the tile's top-left corner in pixels, the unit SFML uses for texture coordinates.
    auto source = [](int frame) {
        return sf::Vector2f(static_cast<float>((frame % bench::kSheetColumns) * bench::kTile),
                            static_cast<float>((frame / bench::kSheetColumns) * bench::kTile));
    };
    // One sf::Sprite is retargeted and drawn once per sprite, so each sprite is its own draw call.
    if (o.naive) {
        sf::Sprite sprite(sheet);
        return bench::Measure(o, [&](long) {
            if (!poll()) return false;
            window.clear(sf::Color::Black);
            for (const auto& s : sprites) {
                const sf::Vector2f uv = source(s.frame);
                sprite.setTextureRect(sf::IntRect(static_cast<int>(uv.x), static_cast<int>(uv.y),
                                                  bench::kTile, bench::kTile));
                sprite.setPosition(static_cast<float>(s.x), static_cast<float>(s.y));
                window.draw(sprite);
            }
            window.display();
            return true;
        });
    }
    // All sprites go into one vertex array that is rebuilt each frame and drawn with a single
    // call.
    sf::VertexArray quads(sf::Quads);
    return bench::Measure(o, [&](long) {
        if (!poll()) return false;
        window.clear(sf::Color::Black);
        quads.clear();
        const float t = static_cast<float>(bench::kTile);
        for (const auto& s : sprites) {
            const sf::Vector2f p(static_cast<float>(s.x), static_cast<float>(s.y));
            const sf::Vector2f uv = source(s.frame);
            // Four corners per sprite, clockwise from the top-left, each paired with the matching
            // corner of its 16 × 16 tile.
            quads.append(sf::Vertex(p, uv));
            quads.append(sf::Vertex(p + sf::Vector2f(t, 0), uv + sf::Vector2f(t, 0)));
            quads.append(sf::Vertex(p + sf::Vector2f(t, t), uv + sf::Vector2f(t, t)));
            quads.append(sf::Vertex(p + sf::Vector2f(0, t), uv + sf::Vector2f(0, t)));
        }
        // Passing the sheet here makes every quad sample the same texture.
        window.draw(quads, &sheet);
        window.display();
        return true;
    });
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options o;
    // Bad arguments exit with status 2 and print no fps line.
    if (!bench::ParseOptions(bench::Arguments(argc, argv), &o)) return 2;
    bench::Report(Run(o));
    return 0;
}
