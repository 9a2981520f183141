#pragma once
// Product icons drawn from the product models. Each catalogue product's silhouettes are built
// once more, far from the factory, with the printed part's mesh colour in place of the see-through
// material, and rendered into a small picture (platform/ModelSnapshot.h) the first time the
// product's icon is asked for: ProductManager asks for the catalogue, one a frame after the first frame. The picture
// becomes an image resource of its own name, which the project cards and the sold card show. Without a GPU (headless)
// or when a product has no model to draw, the product's authored productIcon stays.
//
// Pictures are kept for the whole run by product name: a scene reload (a new level) reuses them.
#include <string>

namespace pw {

class Product;

class ProductIcons {
public:
    // The sprite for `product` (a catalogue product or a copy of one): its rendered picture,
    // made now if this is the first request, else its authored icon.
    static const std::string& SpriteFor(const Product& product);
    // The sprite name a rendered picture of this product is stored under.
    static std::string RenderedName(const std::string& productName);
    // Forgets every picture made so far, so the next request draws again (a new renderer).
    static void Forget();
};

}  // namespace pw
