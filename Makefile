# The two commands: `make run` plays the game, `make test` runs every test headless.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run bench clean format

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# GL tests need a display: a private Xvfb server on Mesa's software rasteriser.
test: build
	cd $(BUILD_DIR) && LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy \
	  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j $(JOBS)

# The game plays in build/run, where it finds its sheet and writes HI.DAT and debug.log.
run: build
	cd $(BUILD_DIR)/run && ../game/vantorix

# Benchmarks print ratios against peers run in the same process; they assert nothing.
bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVEMTRAX_BUILD_BENCH=ON
	cmake --build build-bench -j $(JOBS) --target bench_sprites bench_net
	xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/bench_sprites
	build-bench/bench/bench_net

format:
	find engine platform game tests bench -name '*.cpp' -o -name '*.h' | xargs -r clang-format -i

clean:
	rm -rf $(BUILD_DIR)
