/**
 * The pads of the current page, grouped under their families (a stand-in for the fill browser):
 * a pad is ready once its fill is built on this bar; a click selects it into the phrase, a
 * double-click plays the fill alone. Above the pads sits the describe form's slot.
 */
import { memo } from "preact/compat";
import { builtInFills } from "../../engine/library/builtInFills.ts";
import { fillFamilies } from "../../engine/library/fillFamilies.ts";
import type { FillSpec, WaveSummary } from "../../engine/render/fillTypes.ts";
import type { ScreenController } from "../screen/screenController.ts";
import "./FillGrid.css";

export function FillGrid({ controller }: { controller: ScreenController }) {
  const { store, transport } = controller;
  const page = store.fillPage.value;
  const built = store.built.value;
  const waves = new Map(built.map((fill) => [fill.id, fill.fillWave]));
  const selected = store.selectedId.value;
  const alone = transport.aloneId.value;
  const families = fillFamilies.filter((family) => family.page === page);
  return (
    <div class="fill-grid">
      <div class="fp-well fill-grid__describe" data-tour="describe">
        <span class="fill-grid__describe-text">Describe a fill…</span>
      </div>
      <div class="fill-grid__scroll">
        {families.map((family) => (
          <section key={family.id} class="fill-grid__family" aria-label={family.label}>
            <header class="fill-grid__heading">
              <span class="fp-label">{family.label}</span>
              <span class="fill-grid__hint">{family.hint}</span>
            </header>
            <div class="fill-grid__pads">
              {builtInFills
                .filter((fill) => fill.family === family.id)
                .map((fill) => (
                  <Pad
                    key={fill.id}
                    fill={fill}
                    wave={waves.get(fill.id) ?? null}
                    selected={fill.id === selected}
                    alone={fill.id === alone}
                    controller={controller}
                  />
                ))}
            </div>
          </section>
        ))}
      </div>
    </div>
  );
}

interface PadProps {
  fill: FillSpec;
  wave: WaveSummary | null;
  selected: boolean;
  alone: boolean;
  controller: ScreenController;
}

const Pad = memo(function Pad({ fill, wave, selected, alone, controller }: PadProps) {
  const ready = wave !== null;
  return (
    <button
      type="button"
      class="fp-pad"
      data-ready={ready}
      data-selected={selected}
      data-alone={alone}
      aria-pressed={selected}
      aria-label={fill.label}
      title={fill.blurb}
      style={{ "--pad": fill.color }}
      onClick={() => controller.selectFill(fill.id)}
      onDblClick={() => ready && controller.auditionFill(fill.id)}
      onMouseEnter={() => controller.hoverFill(fill.id)}
      onMouseLeave={() => controller.hoverFill(null)}
    >
      <span class="fp-pad__label">{fill.label}</span>
      <span class="fp-pad__beats">
        {fill.beats} beat{fill.beats === 1 ? "" : "s"}
      </span>
      {wave ? <MiniWave wave={wave} /> : <span class="fp-pad__pending" />}
    </button>
  );
});

/** The fill's 64-column picture as bars in the pad's colour: one path, one element per pad. */
const MiniWave = memo(function MiniWave({ wave }: { wave: WaveSummary }) {
  const columns = wave.peaks.length;
  let d = "";
  wave.peaks.forEach((peak, c) => {
    const h = Math.max(0.6, peak * 18);
    d += `M${(c + 0.15).toFixed(2)} ${(10 - h / 2).toFixed(2)}h0.7v${h.toFixed(2)}h-0.7z`;
  });
  return (
    <svg
      class="fp-pad__wave"
      viewBox={`0 0 ${columns} 20`}
      preserveAspectRatio="none"
      aria-hidden="true"
    >
      <path d={d} />
    </svg>
  );
});
