/**
 * A small number field for a tempo (40 to 300, step 0.1): it opens focused with its value
 * selected; Enter or leaving it applies the typed text, Escape closes it unchanged.
 */
import { useEffect, useRef } from "preact/hooks";

interface TempoFieldProps {
  initial: number;
  label: string;
  class?: string;
  onApply: (text: string) => void;
  onClose: () => void;
}

export function TempoField({
  initial,
  label,
  class: className,
  onApply,
  onClose,
}: TempoFieldProps) {
  const input = useRef<HTMLInputElement>(null);
  // Escape and Enter close the field, which blurs it: the blur must not apply a second time.
  const done = useRef(false);

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);

  const apply = () => {
    if (done.current) return;
    done.current = true;
    onApply(input.current?.value ?? "");
    onClose();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter") {
      event.preventDefault();
      apply();
    } else if (event.key === "Escape") {
      event.preventDefault();
      done.current = true;
      onClose();
    }
  };

  return (
    <input
      ref={input}
      class={className}
      type="number"
      min={40}
      max={300}
      step={0.1}
      defaultValue={(Math.round(initial * 10) / 10).toString()}
      aria-label={label}
      onKeyDown={onKeyDown}
      onBlur={apply}
    />
  );
}
