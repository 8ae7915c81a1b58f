# Shared by the scripts: installs the missing Debian packages named in
# scripts/packages (only those that are missing), picks the job count and
# configures the two builds.

VL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

vl_install_packages() {
	local wanted=() missing=() pkg
	while read -r pkg; do
		[[ -z "$pkg" || "$pkg" == \#* ]] && continue
		wanted+=("$pkg")
	done < "$VL_ROOT/scripts/packages"
	for pkg in "${wanted[@]}"; do
		if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
			missing+=("$pkg")
		fi
	done
	if ((${#missing[@]} == 0)); then
		return 0
	fi
	echo "Installing: ${missing[*]}"
	local sudo=()
	if [[ $(id -u) -ne 0 ]]; then
		sudo=(sudo)
	fi
	export DEBIAN_FRONTEND=noninteractive
	"${sudo[@]}" apt-get update -qq
	"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

vl_jobs() {
	nproc 2>/dev/null || echo 2
}

# The test configuration: Debug with AddressSanitizer and
# UndefinedBehaviorSanitizer, tests only (benchmark figures from it mean
# nothing). Prints the build folder.
vl_configure_test() {
	local dir
	dir="$(realpath -m "${VL_TEST_BUILD_DIR:-$VL_ROOT/build/test}")"
	cmake -S "$VL_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVL_SANITIZE=ON -DVL_BUILD_BENCH=OFF >&2
	echo "$dir"
}

# The Release configuration shared by the player run, the benchmarks and the
# optimised test run. Prints the build folder.
vl_configure_release() {
	local dir
	dir="$(realpath -m "${VL_RUN_BUILD_DIR:-$VL_ROOT/build/release}")"
	cmake -S "$VL_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
	echo "$dir"
}
