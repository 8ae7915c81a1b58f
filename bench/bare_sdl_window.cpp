// The start-up baseline of bench_startup: a bare SDL2 program that does what
// the player's window layer does before the game runs, and no more. It opens
// an offscreen window of the engine's style (shown, borderless), starts the
// joystick subsystem, pumps the events of one frame and ends.

#include <SDL.h>

#include <cstdio>

int main()
{
	SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
	SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
	SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
	if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
	{
		std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
		return 1;
	}
	SDL_InitSubSystem(SDL_INIT_JOYSTICK);
	SDL_Window* window = SDL_CreateWindow("Corvalane Engine 2", 0, 0, 1280, 720, SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS);
	if (!window)
	{
		std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
		return 1;
	}
	SDL_Event event;
	while (SDL_PollEvent(&event))
	{
	}
	SDL_DestroyWindow(window);
	SDL_Quit();
	return 0;
}
