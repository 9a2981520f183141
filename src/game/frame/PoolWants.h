#pragma once
// What the loaded level can make of the pooled templates, bounded by the game's own tables, for
// ObjectPool::Prewarm after a reload. The peaks the pool remembers cover what earlier levels made;
// these cover what a level makes first or more of: products and parts that earlier levels never
// printed, and the material blocks of printers and capacities bought later.
#include <vector>

#include "game/frame/ObjectPool.h"

namespace pw {

// - every catalogue product, as many copies as the most of any product an earlier level had in
//   use at once (none before a product was ever made, or `leastPerProduct`), and each of its part
//   templates as many times more as the product has that part;
// - the material block: as many as every holder can hold at its top capacity level at once
//   (the machine's tray, the worker, every helper the hire table allows, every printer);
// - the helper: one per place in the hire table;
// - money pieces: the stacks of two sales of the dearest catalogue product, lying uncollected;
// - the remaining-parts list's entry: one per part of the longest catalogue product.
std::vector<ObjectPool::Want> LevelPoolWants(Scene& scene, int leastPerProduct = 0);

}  // namespace pw
