#pragma once
// Fixture of the area check: the header the lower area reaches for.
